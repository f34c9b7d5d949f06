#pragma once
// tarvik config: the settings in force (site/SiteSettings.h) and where each comes from;
// `set` writes one into the user's or the site's tarvik.conf.
#include <iosfwd>
#include <string>
#include <vector>

namespace tarvik::cli {

int CmdConfig(const std::vector<std::string>& args);
int RunConfig(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The problems with the settings files, one "tarvik: warning: ..." line each on `err`: every
// command but `config` (which shows them itself) tells them once before it starts.
void WarnAboutSettings(std::ostream& err);

}  // namespace tarvik::cli
