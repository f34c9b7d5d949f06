// The window's construction, its status bar and the small services every page uses.
#include "config/MainWindow.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "config/KeysFile.h"
#include "link/Hardening.h"

namespace tarvik {

namespace {

// Each text is in the form ParseKeyText reads: six pairs, then blanks and a "//" comment that it
// stops at.
const char* const KeyItems[] = {
    "00.00.00.00.00.00    // No Key",
    "FF.FF.FF.FF.FF.FF    // Default Key",
    "A0.A1.A2.A3.A4.A5     // Belvik default Key",
};

// The position in the list equals the mode's number, so the modes must run from 0 to
// NumberModeCount - 1 without gaps.
std::vector<std::string> NumberModeItems() {
  std::vector<std::string> items;
  for (int m = 0; m < NumberModeCount; ++m)
    items.emplace_back(NumberModeItem(static_cast<NumberMode>(m)));
  return items;
}

// Items keep the table's order, so a position in the box is also the index into StandardFormats.
std::vector<std::string> FormatItems() {
  std::vector<std::string> items;
  for (const StandardFormat& f : StandardFormats) items.emplace_back(f.Item);
  return items;
}

// A help file larger than this is not a help file; refusing it keeps a stray path from
// pulling gigabytes into memory.
constexpr std::uintmax_t MaxHelpBytes = 16u * 1024u * 1024u;

// Paths are UTF-8 throughout; on Windows a plain std::string path would be read in the
// ANSI code page and miss a folder with Cyrillic letters.
std::filesystem::path PathFromUtf8(const std::string& text) {
  // The bytes stay the same; only their type changes, and that type is what makes the path
  // constructor read them as UTF-8.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

// `lib` and `op` are held by reference and must outlive the window, while the keys are copied. The
// three boxes are set up here because their item lists are built at run time; the other controls
// take their starting values in the class.
TMainWindow::TMainWindow(TZuvarLib& lib, form::Operator& op, const InstallationKeys& keys)
    : Lib(lib),
      Op(op),
      Installation(keys),
      ComboBox1("ComboBox1", {std::begin(KeyItems), std::end(KeyItems)}, 0),
      ComboBox3("ComboBox3", NumberModeItems(), 0),
      ComboBox2("ComboBox2", FormatItems(), 1) {
  BuildForm();
  // A new operator's first card is made with the installation's key, not with "No Key".
  if (KeyIsSet(Installation.System)) {
    // The item is added only when there is a key behind it, and after the built-in ones, so their
    // positions do not shift. BuildForm has to run first, as this overrides the starting choice.
    ComboBox1.Items.emplace_back(StoredSystemKeyItem);
    ComboBox1.SetText(StoredSystemKeyItem);
  }
}

// The library may go on reporting after the window is gone, so the link is cut, but only if it
// still points here: another receiver may have taken its place. The window's own copy of the keys
// is wiped as well.
TMainWindow::~TMainWindow() {
  if (Lib.StatusWindow == this) Lib.StatusWindow = nullptr;
  SecureZero(&Installation, sizeof Installation);
}

void TMainWindow::BuildForm() {
  // Hidden cell group: kept on the form, never shown by the program.
  GroupBox10.Visible = false;
  GroupBox10.Enabled = false;

  ComboBox1.Hint = "6 байт, 12 цифр, шестнадцатиричный формат";

  CheckBox14.Enabled = false;

  // Format group starts on "Wiegand 26": the custom controls mirror its 24 bits, 0x83.
  RadioButton1.Checked = true;
  // The buttons are set directly, not through SelectRadio, so the click handler does not run while
  // the form is still being built.
  RadioButton2.Checked = false;
  CSpinEdit2.Hint = "Без четности";
  CSpinEdit2.Enabled = false;
  CheckBox2.Checked = true;
  CheckBox3.Checked = true;
  CheckBox5.Checked = true;
  CheckBox4.Checked = false;
  for (form::TCheckBox* box : {&CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5})
    box->Enabled = false;

  const char* initHint =
      "Указывайте текущий Ключ Системы считывателя! По умолчанию для нового считывателя "
      "FFFFFFFFFFFF.";
  for (form::TButton* b : {&Button9, &Button5}) {
    b->Hint = initHint;
    b->ShowHint = true;
  }
  Button14.Hint = "Запись всех настроек на карту.";
  Button8.Visible = false;
  Button8.Enabled = false;

  // Emission page.
  Edit1.Hint = "8 байт, 16 цифр, шестнадцатиричный формат";
  Button6.Hint = "Перенести прочитанные фасилити, код и маску в поля создания: для дубликата карты";
  Button6.ShowHint = true;
  Label9.Hint =
      "Контрольная сумма настроек, загруженных с карты программирования: по ней сравнивают две "
      "карты";
  Label9.ShowHint = true;
  CheckBox1.Checked = true;
  CSpinEdit9.Enabled = false;
  CSpinEdit9.ReadOnly = true;
  for (form::TSpinEdit* s : {&CSpinEdit7, &CSpinEdit8}) {
    s->Enabled = false;
    s->ReadOnly = true;
  }
  Edit2.Enabled = false;
  Edit2.ReadOnly = true;
  // These two stay enabled, unlike the check group's other fields, which are both disabled and
  // read-only.
  edNumber.ReadOnly = true;
  edController.ReadOnly = true;
  // No card has been read yet, so the line starts without a controller number.
  ShowControllerNumber(std::nullopt);
  edController.ShowHint = true;

  Memo1.Lines = {"Memo1"};
}

// The status link is made before the first Execute, so that what the library reports during it
// already reaches the panel. A help file that fails to load does not stop the start.
void TMainWindow::Start(const std::string& helpPath) {
  LoadHelp(helpPath);
  Lib.StatusWindow = this;
  Lib.Execute(cmd::Identify, 0);
}

// Nothing on the help page changes until the whole file has been read, so each early return leaves
// its earlier text in place.
void TMainWindow::LoadHelp(const std::string& helpPath) {
  if (helpPath.empty()) return;
  const std::filesystem::path path = PathFromUtf8(helpPath);
  std::error_code ec;
  // With the error_code form a missing or unreadable path gives false instead of an exception.
  // Folders are turned away here too.
  if (!std::filesystem::is_regular_file(path, ec)) return;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // `ec` is tested first because a failed file_size returns the largest possible value. A file of
  // exactly 16777216 bytes is still accepted.
  if (ec || size == 0 || size > MaxHelpBytes) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file may have shrunk since its size was taken, so empty text is checked again.
  if (in.bad() || text.empty()) return;
  RichEdit1.RichText = std::move(text);
  RichEdit1.Lines.clear();
}

void TMainWindow::ShowReaderStatus(std::string_view text) {
  SetPanelText(0, text);
  Op.RepaintNow();
}

void TMainWindow::SetPanelText(int panel, std::string_view text) {
  // There are two panels; any other index is ignored before it can reach past the array.
  if (panel < 0 || panel > 1) return;
  StatusPanels[panel].Text = std::string(text);
  Op.PanelChanged(panel, text);
}

// The result of the collection is not looked at: a key that is refused does not keep the operator
// on the old page.
void TMainWindow::PageControl1Change(int newPage) {
  ActivePage = newPage;
  CollectSettings(false);
}

// The sibling is found by address, so a button that is neither of the two would uncheck both.
// RadioButton1Click serves both buttons, and the flags must be set before it runs.
void TMainWindow::SelectRadio(form::TRadioButton& button) {
  RadioButton1.Checked = &button == &RadioButton1;
  RadioButton2.Checked = &button == &RadioButton2;
  RadioButton1Click();
}

MsgAnswer TMainWindow::ShowMessage(MsgKind kind, std::string_view text, MsgButtons buttons) {
  return Op.Message(kind, buttons, text);
}

// `own` only decides whether the hint is about the D key or the programming key.
JobOutcome TMainWindow::ServiceError(const char* text, uint8_t own, const Key6& key) {
  return {JobResult::Failed, WithServiceKeyHint(text, key, own == SlotD), MsgKind::Error};
}

bool TMainWindow::PrepareServiceSector(uint8_t kind, uint8_t own, const Key6& key,
                                       JobOutcome& stop) {
  // The sector already opens with this job's key, so its trailer is not written again.
  if (kind == own) return true;
  if (kind == SlotSystemKeyA || kind == SlotTransport) {
    // WriteTrailerKeys returns 0 on success. It refuses a zero key without sending anything, so a
    // key that is not set also ends in the write error, and there the hint says how to set it.
    if (WriteTrailerKeys(ServiceSector, key, MadeTrailerByte) == 0) return true;
    stop = ServiceError("Ошибка записи", own, key);
  } else if (kind == SlotProgramming) {
    stop = {JobResult::Refused, "!!! Это карта программирования !!!", MsgKind::Warning};
  } else if (kind == SlotD) {
    stop = {JobResult::Refused, "!!! Это карта D !!!", MsgKind::Warning};
  } else {
    stop = ServiceError("Неизвестная карта", own, key);
    // ServiceError is used for its text and hint, but it marks the job as failed. Nothing was
    // written to this card, so the result becomes a refusal.
    stop.Result = JobResult::Refused;
  }
  return false;
}

// The list is kept by hand: a control added to the class must be entered here as well, or
// FindControl will not find it. The pointers are to members and last only as long as the window.
std::vector<form::Control*> TMainWindow::AllControls() {
  return {
      &TabSheet1,
      &TabSheet5,
      &TabSheet3,
      &TabSheet2,
      // Settings page
      &GroupBox10,
      &Label12,
      &CSpinEdit10,
      &Label23,
      &CheckBox6,
      &CheckBox7,
      &CheckBox8,
      &CheckBox9,
      &CheckBox10,
      &CheckBox11,
      &CheckBox12,
      &Label16,
      &Label17,
      &Label18,
      &Label19,
      &Label20,
      &Label21,
      &Label22,
      &CheckBox13,
      &GroupBox8,
      &Label6,
      &ComboBox1,
      &Label3,
      &CSpinEdit1,
      &GroupBox6,
      &ComboBox3,
      &CheckBox14,
      &GroupBox5,
      &RadioButton1,
      &ComboBox2,
      &RadioButton2,
      &CSpinEdit2,
      &CheckBox2,
      &CheckBox4,
      &CheckBox3,
      &CheckBox5,
      &GroupBox4,
      &Button9,
      &Button5,
      &Button14,
      &Button8,
      // Emission page
      &GroupBox1,
      &Label1,
      &CSpinEdit3,
      &Label2,
      &CSpinEdit4,
      &Label4,
      &Edit1,
      &CheckBox1,
      &Label5,
      &CSpinEdit9,
      &Button15,
      &lblHolder,
      &edHolder,
      &lblDepartment,
      &edDepartment,
      &lblPersonnelNo,
      &edPersonnelNo,
      &GroupBox3,
      &Label7,
      &CSpinEdit7,
      &Label8,
      &CSpinEdit8,
      &Label10,
      &Edit2,
      &lblNumber,
      &edNumber,
      &edController,
      &Button2,
      &Button6,
      &GroupBox7,
      &Button3,
      &GroupBox2,
      &Button1,
      &Label9,
      &Button4,
      // Card test and help pages
      &GroupBox9,
      &Button7,
      &Memo1,
      &RichEdit1,
  };
}

// The name must match exactly, letter case included. An unknown name gives nullptr, which the
// caller has to check; if two controls shared a name, the earlier one in the list would be
// returned.
form::Control* TMainWindow::FindControl(std::string_view name) {
  for (form::Control* c : AllControls())
    if (c->Name == name) return c;
  return nullptr;
}

}  // namespace tarvik
