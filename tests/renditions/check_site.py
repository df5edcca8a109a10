"""Checks a built web site: every page parses as HTML5 without an error
(html5lib, strict), and every link, script and stylesheet of the site
names a file of the site (and, with a #fragment, an element of it).
Prints one line per fault; exit status 1 when there is any."""
import os
import sys
import urllib.parse

import html5lib

site = sys.argv[1]
faults = []
ids = {}
links = []
for name in sorted(os.listdir(site)):
    if not name.endswith(".html"):
        continue
    with open(os.path.join(site, name), "rb") as f:
        data = f.read()
    parser = html5lib.HTMLParser(strict=False, namespaceHTMLElements=False)
    document = parser.parse(data, transport_encoding="utf-8")
    for position, code, details in parser.errors:
        faults.append(f"{name}:{position[0]}: {code} {details}")
    if not data.startswith(b"<!DOCTYPE html>"):
        faults.append(f"{name}: no HTML5 doctype")
    ids[name] = set()
    for element in document.iter():
        if not isinstance(element.tag, str):
            continue
        if "id" in element.attrib:
            if element.attrib["id"] in ids[name]:
                faults.append(f"{name}: id {element.attrib['id']} twice")
            ids[name].add(element.attrib["id"])
        for attribute in ("href", "src"):
            if attribute in element.attrib:
                links.append((name, element.attrib[attribute]))

for page, target in links:
    parts = urllib.parse.urlsplit(target)
    if parts.scheme or parts.netloc:
        continue  # a download link outside the site
    path = urllib.parse.unquote(parts.path) or page
    if "/" in path or not os.path.isfile(os.path.join(site, path)):
        faults.append(f"{page}: link to {target}: no such file in the site")
    elif parts.fragment and parts.fragment not in ids.get(path, set()):
        faults.append(f"{page}: link to {target}: no element {parts.fragment} there")

print(f"{len(ids)} pages, {len(links)} links")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
