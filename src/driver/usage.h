// Help where a person looks for it: /?, -h and --help answer with a short usage, --version
// with the banner line, before anything is read or changed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

enum class InfoRequest { None, Help, Version };

// The first parameter that asks for help or for the version decides; any other parameter
// keeps the switch rules of the command line.
InfoRequest FindInfoRequest(const std::vector<std::string>& parameters);

// The text that answers the request, with line ends; `command` is the program as it was
// started (its file name is shown in the usage), the tool name names the configuration file
// and the banner.
std::string InfoText(InfoRequest request, std::string_view command, std::string_view toolName);
