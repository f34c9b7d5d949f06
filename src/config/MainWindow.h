#pragma once
// TMainWindow: the configurator's window as plain C++. It holds the form model (every
// control under its designer's name), ReaderConfig and IdentState, and the handlers.
// The Qt view, the command line and the tests all drive this one class.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/CardJob.h"
#include "config/JobSettings.h"
#include "config/ReaderConfig.h"
#include "form/Controls.h"
#include "form/Operator.h"
#include "link/ZuvarLib.h"

namespace tarvik {

using form::MsgAnswer;
using form::MsgButtons;
using form::MsgKind;

// Fixed values shared by every job that writes or compares them.
extern const uint8_t InitMarker[15];
extern const uint8_t DCardSignature[16];

// Sector 1 carries the programming, D and new-reader initialization cards.
inline constexpr uint8_t ServiceSector = 1;
// Byte 9 of every trailer a card is made with, and of a withdrawn one.
inline constexpr uint8_t MadeTrailerByte = 0xDD;
inline constexpr uint8_t WithdrawnTrailerByte = 0x00;
// What a job's write returns when the job's observer held it back: nothing was sent.
inline constexpr uint8_t ResultWriteHeld = 254;

using Block16 = std::array<uint8_t, 16>;

class TMainWindow final : public StatusReceiver {
 public:
  // Page indexes of PageControl1, in tab order.
  enum Page { PageEmission = 0, PageSettings = 1, PageCardTest = 2, PageHelp = 3 };

  TMainWindow(TZuvarLib& lib, form::Operator& op, const InstallationKeys& keys = {});
  ~TMainWindow() override;

  // Start-up after the form is built: loads the help file from `helpPath` (failures keep
  // "Not found HELP.rtf"), links the status texts, and makes the first Execute.
  void Start(const std::string& helpPath);
  void LoadHelp(const std::string& helpPath);

  // StatusReceiver: panel 0, repainted at once.
  void ShowReaderStatus(std::string_view text) override;
  void SetPanelText(int panel, std::string_view text);

  // --- handlers, as bound in the form ---
  void PageControl1Change(int newPage);
  void Button15Click();  // create a work card
  void Button2Click();   // check
  void Button6Click();   // "^": copy the values read into the creation group
  void Button3Click();   // delete from the system
  void Button1Click();   // load settings from a programming card
  void Button14Click();  // make a programming card
  void Button9Click(const form::Control& sender);  // Button9 and Button5: initialization cards
  // Button5's click (the system reader's card) or Button9's (a new reader's).
  void InitCardClick(bool systemReader);
  void Button4Click();  // change lock
  // The change lock as the operator reaches it: asked first ("Запретить" or Cancel), then
  // Button4Click; ChangesLocked tells the window to say so until the program ends.
  void LockChangesClick();
  bool ChangesLocked = false;
  void Button8Click();  // D card
  void RadioButton1Click();
  void ComboBox3Change();
  void cbKeyPress(char& key);
  // The hex letter on the key that types `ch` in the Russian layout (ф on A, и on B, с on C,
  // в on D, у on E, а on F, either case); 0 for any other character. The key box takes a key
  // typed with the wrong layout as the letter meant.
  static char HexLetterOnKey(char32_t ch);
  void Button7Click();  // card test

  // Selecting a radio button unchecks its sibling and runs its click handler.
  void SelectRadio(form::TRadioButton& button);

  // --- operations the handlers share ---
  // True when the key was refused (after the message when `report`). A change of page
  // collects without the message: a key still being typed is reported at the job.
  bool CollectSettings(bool report = true);
  // The box of a key text that is not six bytes.
  static constexpr const char* KeyLengthMessage =
      "Ключ должен иметь длину 6 байт!\n6 байт по две шестнадцатеричные цифры, например "
      "A1.B2.C3.D4.E5.F6";
  // The key box's item for the system key of the keys file; it never shows the digits.
  static constexpr const char* StoredSystemKeyItem = "Системный ключ из файла ключей";
  // Puts the stored system key into slot 2 when the key box holds its item; false otherwise.
  bool UseStoredSystemKey();
  // The line that tells the operator the system key is not set and how to set it: in the
  // window's own terms unless NoSystemKeyHint says otherwise (the command line names its
  // options there).
  std::string NoSystemKeyLine() const;
  std::string NoSystemKeyHint;
  // `text`, with a second line when `key` (the programming key, or the D key when `dKey`) is
  // not set: the window has no box for these keys, so it names the keys file and the line
  // it needs; with ServiceKeyCommandHints (the command line) the command that sets the key.
  std::string WithServiceKeyHint(std::string_view text, const Key6& key, bool dKey) const;
  bool ServiceKeyCommandHints = false;
  // "Ошибка записи" of a write made with the system key, with NoSystemKeyLine as its second
  // line when the key is all zero (a trailer cannot take it).
  JobOutcome SystemKeyWriteError() const;
  // Puts the key of `text` into slot 2 when ParseKeyText takes it; false otherwise.
  bool UseExactKeyText(const std::string& text);
  // Whether a job that writes may take the key box as it stands: the stored system key's
  // item when that key is set, or a text of exactly six clear bytes.
  bool KeyBoxIsExact() const;
  // A ConfigBlock read from a programming card, shown on the settings page (the creation
  // group's facility, code and mask stay).
  void ApplySettings(const uint8_t* block);
  // The settings page and the creation group as a value, and the same shown on the form
  // (then the enable rules run, as after a change of mode). The one place each way.
  JobSettings ReadSettings() const;
  void ShowSettings(const JobSettings& settings);
  // The checksum of the last programming card loaded ("00EE"); empty when none was.
  const std::string& LoadedChecksum() const { return Label9.Caption; }
  // The card test's report.
  const std::vector<std::string>& DumpLines() const { return Memo1.Lines; }
  uint8_t IdentifyCard();
  // Writes the number block of the creation group (Button15's body); the outcome says what
  // the operator is to be told once the card has been read back.
  JobOutcome WriteWorkCardNumber();
  void ShowWorkCardNumber();
  // The number block the creation group makes now; Present is false in the modes that
  // write none.
  PlannedNumber PlanWorkCardNumber() const { return PlanWorkCardNumber(CSpinEdit4.Value()); }
  // The same with `code` in place of the "Код" field's value (the register's next code).
  PlannedNumber PlanWorkCardNumber(int64_t code) const;

  MsgAnswer ShowMessage(MsgKind kind, std::string_view text, MsgButtons buttons = MsgButtons::Ok);
  // A question whose yes destroys or duplicates: the yes button says `yesVerb`, Cancel is
  // the default and the answer when the box is closed.
  MsgAnswer Ask(MsgKind kind, std::string_view text, std::string_view yesVerb) {
    return Op.Ask(kind, text, yesVerb);
  }

  // The block image that block and trailer writes send (Request bytes 1..16).
  uint8_t* BlockImage() { return Lib.Request + 1; }
  // Clears the image, puts key A, the general-purpose byte and key B in it, and writes it
  // as the trailer of `sector` in form 0 (refused, with nothing sent, for a zero key A).
  uint8_t WriteTrailerKeys(uint8_t sector, const Key6& keyA, uint8_t generalPurpose,
                           const Key6& keyB = {});
  // WriteBlock of the block image, through the job's "about to write" point.
  uint8_t JobWriteBlock(uint8_t block);
  // Writes the creation group's number block to the work sector, through the "about to
  // write" point, which may set the code first; `plan` receives what was written.
  uint8_t JobWriteNumberBlock(PlannedNumber& plan);
  // The start of making a programming or D card (`own` is its kind, `key` its installation
  // key) from an identified card of `kind`: a card whose sector 1 opens with the system or
  // the transport key gets `key` as key A, key B zero; the other service card is warned
  // about and anything else is an unknown card. True when the data blocks may be written;
  // otherwise `stop` is how the job ends.
  bool PrepareServiceSector(uint8_t kind, uint8_t own, const Key6& key, JobOutcome& stop);
  // An error outcome that adds, when `key` is not set, which command sets it.
  JobOutcome ServiceError(const char* text, uint8_t own, const Key6& key);

  // --- the writing jobs' skeleton ---
  // Runs one writing job: CollectSettings, the checks of the key a card may be written
  // with, `identifications` IdentifyCard calls with WorkSector at `sector` (-1: the
  // operator's), `body` with the card's kind, then ReleaseCard and IdentifyCard, the read-back
  // check, and the outcome's message box.
  void RunWritingJob(JobKind kind, int sector, int identifications,
                     const std::function<JobOutcome(uint8_t kind)>& body);
  // The observer of the writing jobs (the issued-cards register); none: everything allowed.
  void SetJobObserver(JobObserver* observer) { Observer = observer; }
  JobObserver* GetJobObserver() const { return Observer; }
  // Whose card the next create makes: recorded with it, never written to the card.
  RegisterHolder CardHolder;
  // The holder as the creation group's fields give it.
  RegisterHolder FormHolder() const {
    return RegisterHolder{edHolder.Text, edDepartment.Text, edPersonnelNo.Text, {}};
  }
  // Whether a writing job ends with its message box ("OK", "Ошибка записи", a refusal).
  // A series of cards turns it off: it reports each card itself and asks about a failure.
  bool OutcomeBoxes = true;
  // Before a series: the question a number the interface's width cuts brings, asked once
  // for all its cards. False when the operator cancels; after an OK the series' create jobs
  // no longer ask it (until CutNumberAgreed is cleared, as the series does at its end).
  bool AgreeToCutNumber();
  bool CutNumberAgreed = false;
  // Whether a box of a job that did its work says, under its own text, which card was made
  // or which number withdrawn (the window's; the command line prints its own fields).
  bool OutcomeDetails = false;
  // Empties the check group, whose card has gone or been withdrawn ("карта снята").
  void ForgetCheckedCard();
  // The check group's line of what the controller receives for the number shown; empty
  // when the number mode gives it the UID instead.
  void ShowControllerNumber(const std::optional<workcard::ControllerNumber>& number);
  // How the last writing job ended; false before the first one.
  bool HasLastJob() const { return hasLastJob_; }
  const JobEnd& LastJob() const { return lastJob_; }
  // The card as the last IdentifyCard found it.
  const IdentifiedCard& LastIdentified() const { return Identified; }
  // Whether the last card test read every sector it set out to (false for no card, and
  // for a card or reader lost on the way).
  bool DumpComplete() const { return dumpComplete_; }

  // Every control of the form, for the view and the tests.
  std::vector<form::Control*> AllControls();
  form::Control* FindControl(std::string_view name);

  TZuvarLib& Lib;
  form::Operator& Op;
  InstallationKeys Installation;
  ReaderConfig Config{};
  uint8_t IdentState = 0;

  // Window
  std::string Caption = "Tarvik-USB-MF Configurator";
  form::TStatusPanel StatusPanels[2] = {{180, "None reader found"}, {140, ""}};
  int ActivePage = PageSettings;

  // Pages
  form::TTabSheet TabSheet1{"TabSheet1", "Эмиссия"};
  form::TTabSheet TabSheet5{"TabSheet5", "Настройки"};
  form::TTabSheet TabSheet3{"TabSheet3", "Тест карты"};
  form::TTabSheet TabSheet2{"TabSheet2", "Помощь"};

  // Settings page: hidden cell group
  form::TGroupBox GroupBox10{"GroupBox10"};
  form::TLabel Label12{"Label12", "Ячейка:"};
  form::TSpinEdit CSpinEdit10{"CSpinEdit10", 0, 7, 0};
  form::TLabel Label23{"Label23", "Включенные Ячейки:"};
  form::TCheckBox CheckBox6{"CheckBox6"}, CheckBox7{"CheckBox7"}, CheckBox8{"CheckBox8"},
      CheckBox9{"CheckBox9"}, CheckBox10{"CheckBox10"}, CheckBox11{"CheckBox11"},
      CheckBox12{"CheckBox12"};
  form::TLabel Label16{"Label16", "1"}, Label17{"Label17", "2"}, Label18{"Label18", "3"},
      Label19{"Label19", "4"}, Label20{"Label20", "5"}, Label21{"Label21", "6"},
      Label22{"Label22", "7"};
  form::TCheckBox CheckBox13{"CheckBox13", "Разрешить Mifare Plus"};
  // Key and work sector
  form::TGroupBox GroupBox8{"GroupBox8"};
  form::TLabel Label6{"Label6", "Ключ:"};
  form::TComboBox ComboBox1;
  form::TLabel Label3{"Label3", "Рабочий Сектор карты:"};
  form::TSpinEdit CSpinEdit1{"CSpinEdit1", 0, 39, 0};
  // Card-number mode
  form::TGroupBox GroupBox6{"GroupBox6", "Режим генерации номера карты"};
  form::TComboBox ComboBox3;
  form::TCheckBox CheckBox14{"CheckBox14", "Удалить код производителя из UID"};
  // Interface format
  form::TGroupBox GroupBox5{"GroupBox5", "Формат интерфейса"};
  form::TRadioButton RadioButton1{"RadioButton1", "Стандартные форматы:"};
  form::TComboBox ComboBox2;
  form::TRadioButton RadioButton2{"RadioButton2", "Wiegand, длина:"};
  form::TSpinEdit CSpinEdit2{"CSpinEdit2", 7, 64, 24};
  form::TCheckBox CheckBox2{"CheckBox2", "+ Левая четность,"};
  form::TCheckBox CheckBox4{"CheckBox4", "инверт."};
  form::TCheckBox CheckBox3{"CheckBox3", "+ Правая четность,"};
  form::TCheckBox CheckBox5{"CheckBox5", "инверт."};
  // Service cards
  form::TGroupBox GroupBox4{"GroupBox4"};
  form::TButton Button9{"Button9", "Создать инициализационную карту для нового считывателя"};
  form::TButton Button5{"Button5", "Создать инициализационную карту для Системного считывателя"};
  form::TButton Button14{"Button14", "Создать карту программирования"};
  form::TButton Button8{"Button8", "D"};

  // Emission page: creation group
  form::TGroupBox GroupBox1{"GroupBox1", "Создание рабочих карт"};
  form::TLabel Label1{"Label1", "Фасилити:"};
  form::TSpinEdit CSpinEdit3{"CSpinEdit3", INT32_MIN, INT32_MAX, 0};
  form::TLabel Label2{"Label2", "Код:"};
  form::TSpinEdit CSpinEdit4{"CSpinEdit4", CodeMin, CodeMax, 0};
  form::TLabel Label4{"Label4", "Маска:"};
  form::TEdit Edit1{"Edit1", "00.00.00.00.00.00.00.00"};
  form::TCheckBox CheckBox1{"CheckBox1", "Инкрементировать"};
  form::TLabel Label5{"Label5", "Счетчик:"};
  form::TSpinEdit CSpinEdit9{"CSpinEdit9", 0, 65535, 0};
  form::TButton Button15{"Button15", "Создать рабочую карту"};
  // Whose card the next create makes (the register's, never the card's): see FormHolder.
  form::TLabel lblHolder{"lblHolder", "Владелец:"};
  form::TEdit edHolder{"edHolder", ""};
  form::TLabel lblDepartment{"lblDepartment", "Отдел:"};
  form::TEdit edDepartment{"edDepartment", ""};
  form::TLabel lblPersonnelNo{"lblPersonnelNo", "Таб. №:"};
  form::TEdit edPersonnelNo{"edPersonnelNo", ""};
  // Check group
  form::TGroupBox GroupBox3{"GroupBox3", "Проверка рабочих карт"};
  form::TLabel Label7{"Label7", "Фасилити:"};
  form::TSpinEdit CSpinEdit7{"CSpinEdit7", INT32_MIN, INT32_MAX, 0};
  form::TLabel Label8{"Label8", "Код:"};
  form::TSpinEdit CSpinEdit8{"CSpinEdit8", 0, 65535, 0};
  form::TLabel Label10{"Label10", "Маска:"};
  form::TEdit Edit2{"Edit2", "00.00.00.00.00.00.00.00"};
  form::TLabel lblNumber{"lblNumber", "Номер:"};
  form::TEdit edNumber{"edNumber", ""};
  form::TEdit edController{"edController", ""};
  form::TButton Button2{"Button2", "Прочесть карту"};
  form::TButton Button6{"Button6", "^"};
  // Delete group
  form::TGroupBox GroupBox7{"GroupBox7", "Удаление карт из системы"};
  form::TButton Button3{"Button3", "Удалить карту из системы"};
  // Programming-card load and the change lock
  form::TGroupBox GroupBox2{"GroupBox2"};
  form::TButton Button1{"Button1", "Загрузить настройки с карты программирования"};
  form::TLabel Label9{"Label9", ""};
  form::TButton Button4{"Button4", "X Запретить изменения X"};

  // Card test page
  form::TGroupBox GroupBox9{"GroupBox9", "Тест карты"};
  form::TButton Button7{"Button7", "Прочесть карту"};
  form::TMemo Memo1{"Memo1"};

  // Help page
  form::TRichEdit RichEdit1{"RichEdit1"};

 private:
  void BuildForm();

  // What the job in progress has done so far.
  struct JobRun {
    bool Running = false;
    JobKind Kind = JobKind::CreateWorkCard;
    IdentifiedCard Before;
    PlannedNumber Number;
    uint8_t OperatorSector = 0;
    bool Wrote = false;
    bool Held = false;  // the observer said no
    std::string HeldReason;
    bool KeepCard = false;           // the operator cancelled: no release, no identification
    std::function<bool()> ReadBack;  // true when the card read back holds what was written
    // Each trailer written: its sector and image bytes 6..9 (key A may read them back).
    std::vector<std::pair<uint8_t, std::array<uint8_t, 4>>> Trailers;
    std::function<void()> OnDone;  // once the outcome is Done, before its message
    uint32_t LinkFailures = 0;     // the link's count when the job began
  };
  // The raw blocks of the last identification, for the read-back check.
  struct IdentReads {
    bool Block4Read = false;
    uint8_t Block4Slot = 0;
    Block16 Block4{};
    bool WorkRead = false;
    uint8_t WorkSlot = 0;
    Block16 Work{};
  };

  bool WritingKeyAllowed(JobOutcome& refusal);
  // A failed job's outcome in the operator's words when the reader was not found or the
  // card left the reader during the job.
  void ExplainLostLink(const JobEnd& end, JobOutcome& outcome) const;
  // False with `refusal` when a field the job uses is empty or beyond its range.
  bool EntriesAllowed(JobKind kind, JobOutcome& refusal) const;
  // False with the question to ask when the interface's width would cut the number typed.
  bool NumberKeptWhole(std::string& question) const;
  bool MayWrite();
  // ReadBlock of `block`, once more when the read failed after its sector opened (a passing
  // fault of the line or the field); `opened` tells whether the sector opened at all.
  uint8_t ReadOpenedBlock(uint8_t block, bool& opened);
  void ExpectReadBack(std::function<bool()> check);
  // Whether every trailer the job wrote reads back with the access bytes and the
  // general-purpose byte it was written with.
  bool TrailersReadBack();
  bool ReadBackBlock4(const Block16& expected, uint8_t slot) const;
  bool ReadBackWorkBlock(const Block16& expected, uint8_t slot) const;
  // A block the closing identification does not read (a second data block): read it now.
  bool ReadBackBlock(uint8_t block, const Block16& expected);

  JobObserver* Observer = nullptr;
  JobRun job_;
  JobEnd lastJob_;
  bool hasLastJob_ = false;
  IdentifiedCard Identified;
  IdentReads reads_;
  bool dumpComplete_ = false;
};

}  // namespace tarvik
