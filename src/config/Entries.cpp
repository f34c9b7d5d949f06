// What the operator typed, checked before a job writes it: a field left empty or holding a
// number beyond its range, and a number the interface's width cannot carry whole. Nothing is
// changed behind the operator's back: the job stops, or asks first.
#include <cstdio>

#include "config/MainWindow.h"
#include "workcard/NumberBlock.h"

namespace tarvik {

namespace {

std::string Decimal(int64_t v) { return std::to_string(v); }

}  // namespace

bool TMainWindow::EntriesAllowed(JobKind kind, JobOutcome& refusal) const {
  struct Field {
    const form::TSpinEdit& Spin;
    const char* Caption;
    bool Used;
  };
  const JobSettings settings = ReadSettings();
  const bool creation = kind == JobKind::CreateWorkCard && settings.UsesCreationGroup();
  const Field fields[] = {
      {CSpinEdit1, "Рабочий Сектор карты:", true},
      {CSpinEdit2, "Wiegand, длина:", RadioButton2.Checked},
      {CSpinEdit3, "Фасилити:", creation},
      {CSpinEdit4, "Код:", creation},
  };
  for (const Field& f : fields) {
    if (!f.Used || !f.Spin.Enabled) continue;
    const std::string range = Decimal(f.Spin.MinValue) + " до " + Decimal(f.Spin.MaxValue);
    if (f.Spin.Blank) {
      refusal = {JobResult::Refused,
                 std::string("Поле «") + f.Caption + "» пусто: введите число от " + range,
                 MsgKind::Error};
      return false;
    }
    if (f.Spin.Beyond) {
      const bool above = f.Spin.Entered() > f.Spin.MaxValue;
      refusal = {JobResult::Refused,
                 std::string("Поле «") + f.Caption + "»: " + Decimal(f.Spin.Entered()) +
                     (above ? " больше " + Decimal(f.Spin.MaxValue) + ", наибольшего значения"
                            : " меньше " + Decimal(f.Spin.MinValue) + ", наименьшего значения") +
                     "; допустимо от " + range,
                 MsgKind::Error};
      return false;
    }
  }
  return true;
}

bool TMainWindow::NumberKeptWhole(std::string& question) const {
  if (Config.NumberMode == 1 || Config.NumberMode == 3) return true;
  const int width = workcard::NumberWidth(Config.InterfaceBits);
  if (width >= 64) return true;
  uint8_t mask[8];
  TZuvarLib::ParseHexBytes(Edit1.Text.c_str(), mask, 8);
  const uint64_t maskValue = workcard::MaskValue(mask);
  const int64_t facility = CSpinEdit3.Value();
  const int64_t code = CSpinEdit4.Value();
  // The number as typed, before the card's width cuts it.
  const uint64_t typed =
      static_cast<uint64_t>(facility) * 65536u + static_cast<uint64_t>(code) + maskValue;
  const uint64_t kept = workcard::NumberValue(static_cast<int32_t>(facility),
                                              static_cast<uint16_t>(code), maskValue, width);
  if (kept == typed) return true;
  char asTyped[64];
  std::snprintf(asTyped, sizeof asTyped,
                facility >= 0 && facility <= 999 ? "%03lld/%05lld" : "%lld/%05lld",
                static_cast<long long>(facility), static_cast<long long>(code));
  question = "На карту будет записан номер " + workcard::NumberText(workcard::SplitNumber(kept)) +
             ", не " + asTyped;
  if (maskValue != 0) question += " с маской " + Edit1.Text;
  question += "\nКарта хранит только " + Decimal(width) + " бит номера.";
  return false;
}

bool TMainWindow::AgreeToCutNumber() {
  // A key still refused is reported by the first card's job; the entries are read anyway.
  CollectSettings(false);
  std::string question;
  if (NumberKeptWhole(question)) return true;
  if (Op.Ask(MsgKind::Warning, question, "Записать") != MsgAnswer::Ok) return false;
  CutNumberAgreed = true;
  return true;
}

}  // namespace tarvik
