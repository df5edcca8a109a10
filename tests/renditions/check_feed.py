"""Parses an Atom feed with feedparser and prints what a feed reader sees, as JSON."""
import json
import sys

import feedparser

feed = feedparser.parse(sys.argv[1])
print(json.dumps({
    "bozo": int(feed.bozo),
    "bozo_exception": str(feed.get("bozo_exception", "")),
    "version": feed.version,
    "title": feed.feed.get("title", ""),
    "id": feed.feed.get("id", ""),
    "updated": feed.feed.get("updated", ""),
    "entries": [{
        "title": e.get("title", ""),
        "id": e.get("id", ""),
        "updated": e.get("updated", ""),
        "link": e.get("link", ""),
        "content": e.content[0].value if e.get("content") else "",
    } for e in feed.entries],
}))
