#pragma once
// The one option parser of `tarvik`: CLI11, with our own usage texts. A command builds a
// CLI::App with its options and parses its arguments through ParseOptions, which turns
// CLI11's errors into the texts the command line has always printed.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace tarvik::cli {

// A parser for a command's options: no help flag of CLI11's own (the commands answer
// --help themselves), later values of a repeated option win, and arguments that are not
// options are collected in `positional` when it is given (otherwise they are refused).
void PrepareApp(CLI::App& app, std::vector<std::string>* positional = nullptr);

// Parses `args` with `app`. False with `error` ("option --mode needs a value", "unknown
// option --colour", "unexpected argument 'x'") on a usage error.
bool ParseOptions(CLI::App& app, const std::vector<std::string>& args, std::string& error);

}  // namespace tarvik::cli
