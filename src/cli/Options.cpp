/*
 * Sets up a CLI11 parser with the rules the commands share and turns its exceptions into one line
 * of error text. A command calls PrepareApp, adds its options, and then calls ParseOptions, which
 * fills the variables bound to them. Exceptions derived from CLI11's ParseError do not leave
 * ParseOptions.
 */
#include "cli/Options.h"

#include <algorithm>

namespace tarvik::cli {

void PrepareApp(CLI::App& app, std::vector<std::string>* positional) {
  app.set_help_flag();
  app.allow_extras(false);
  app.positionals_at_end(false);
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  if (positional != nullptr) app.add_option("arguments", *positional);
}

namespace {

// The option of `args` whose value is missing: the last one named in CLI11's message.
std::string OptionMissingValue(const CLI::App& app, const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a.size() < 2 || a[0] != '-') continue;
    const CLI::Option* o = app.get_option_no_throw(a.substr(0, a.find('=')));
    // Flags take no value, so they cannot be the option that lacks one.
    if (o == nullptr || o->get_expected_min() == 0) continue;
    const auto at = std::find(args.begin(), args.end(), a);
    if (at + 1 == args.end()) return a;
  }
  return {};
}

}  // namespace

// The specific exceptions are caught before their base ParseError, which would otherwise take them
// all. On failure, bound variables may already hold some values.
bool ParseOptions(CLI::App& app, const std::vector<std::string>& args, std::string& error) {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
    return true;
  } catch (const CLI::ExtrasError&) {
    for (const std::string& extra : app.remaining()) {
      if (extra.size() > 1 && extra[0] == '-')
        error = "unknown option " + extra;
      else
        error = "unexpected argument '" + extra + "'";
      return false;
    }
    error = "unexpected argument";
  } catch (const CLI::ArgumentMismatch& e) {
    const std::string option = OptionMissingValue(app, args);
    error = option.empty() ? std::string(e.what()) : "option " + option + " needs a value";
  } catch (const CLI::ParseError& e) {
    error = e.what();
  }
  return false;
}

}  // namespace tarvik::cli
