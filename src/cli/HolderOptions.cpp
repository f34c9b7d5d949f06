#include "cli/HolderOptions.h"

#include "config/HolderText.h"

namespace tarvik::cli {

const char* const HolderOptionsHelp =
    "Whose card it is (kept in the register with the create, shown by tarvik journal):\n"
    "  --holder NAME           the person's name, up to 200 characters\n"
    "  --department TEXT       department, up to 200 characters\n"
    "  --personnel-no TEXT     personnel number, up to 64 characters\n"
    "  --note TEXT             note, up to 500 characters\n";

void HolderOptions::AddTo(CLI::App& app) {
  NameOption = app.add_option("--holder", Holder.Name);
  app.add_option("--department", Holder.Department);
  app.add_option("--personnel-no", Holder.PersonnelNo);
  app.add_option("--note", Holder.Note);
}

std::string HolderOptions::Check() const {
  const struct {
    const char* Option;
    HolderField Field;
    const std::string& Text;
  } given[] = {{"--holder", HolderField::Name, Holder.Name},
               {"--department", HolderField::Department, Holder.Department},
               {"--personnel-no", HolderField::PersonnelNo, Holder.PersonnelNo},
               {"--note", HolderField::Note, Holder.Note}};
  for (const auto& g : given)
    if (std::string why = HolderFieldRefusal(g.Field, g.Text); !why.empty())
      return std::string("option ") + g.Option + ": " + why;
  return {};
}

}  // namespace tarvik::cli
