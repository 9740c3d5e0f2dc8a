// Building Windows command lines from separate arguments.
#pragma once

#include <string>
#include <vector>

// One argument quoted so that the C runtime's parser (CommandLineToArgvW rules) gives it
// back unchanged: quotes only when needed, backslashes doubled only before a quote.
std::string QuoteArgument(const std::string& arg);

// The arguments quoted and joined by single blanks.
std::string JoinCommandLine(const std::vector<std::string>& args);
