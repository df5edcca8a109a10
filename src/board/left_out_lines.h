// The lines that name an area or conference a listing leaves out, in one
// form whatever the reason, so the sysop log reads alike for each.
#pragma once

#include <cstddef>
#include <string>

// Area 4 "Games & Fun" not listed: PALIX does not read its access "...".
std::string area_unread_line(std::size_t number, const std::string& name, const std::string& expression);
// Conference S "Sysop Only" not listed: PALIX does not read its access "...".
std::string conference_unread_line(char key, const std::string& name, const std::string& expression);
// Area 2 "Games" not listed: it needs DSL 100, the section lists up to DSL 50.
std::string area_above_dsl_line(std::size_t number, const std::string& name, int level, int max_dsl);
// Conference S "Sysop Only" not listed: it needs DSL 100, the section lists up to DSL 50.
std::string conference_above_dsl_line(char key, const std::string& name, int level, int max_dsl);
