// The Emission page: create, check, copy and delete work cards.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "card/Geometry.h"
#include "config/MainWindow.h"
#include "workcard/ControllerNumber.h"
#include "workcard/NumberBlock.h"

namespace tarvik {

PlannedNumber TMainWindow::PlanWorkCardNumber(int64_t code) const {
  PlannedNumber plan;
  // Modes 1 and 3 write no number; any other value counts as mode 0.
  if (Config.NumberMode == 1 || Config.NumberMode == 3) return plan;
  const int width = workcard::NumberWidth(Config.InterfaceBits);
  uint8_t mask[8];
  TZuvarLib::ParseHexBytes(Edit1.Text.c_str(), mask, 8);
  const uint64_t value =
      workcard::NumberValue(static_cast<int32_t>(CSpinEdit3.Value()), static_cast<uint16_t>(code),
                            workcard::MaskValue(mask), width);
  plan.Present = true;
  plan.Facility = CSpinEdit3.Value();
  plan.Code = code;
  char text[32];
  std::snprintf(text, sizeof text, "%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X", mask[0],
                mask[1], mask[2], mask[3], mask[4], mask[5], mask[6], mask[7]);
  plan.MaskText = text;
  plan.NumberText = workcard::NumberText(workcard::SplitNumber(value));
  plan.Block = workcard::EncodeNumberBlock(value, width);
  plan.Series =
      workcard::EncodeNumberBlock(workcard::NumberValue(static_cast<int32_t>(CSpinEdit3.Value()), 0,
                                                        workcard::MaskValue(mask), width),
                                  width);
  plan.Controller = workcard::ControllerNumberFor(value, width, Config.NumberMode,
                                                  Config.InterfaceBits, Config.InterfaceFlags);
  return plan;
}

JobOutcome TMainWindow::WriteWorkCardNumber() {
  // Runs inside a create, with the settings its start collected.
  std::memset(BlockImage(), 0, 16);

  switch (Config.NumberMode) {
    case 1:
      return {JobResult::NothingToDo, "", MsgKind::Information};
    case 3:
      return {JobResult::NothingToDo, "Не требуется", MsgKind::Information};
    default:
      break;
  }

  PlannedNumber plan;
  if (JobWriteNumberBlock(plan) != 0) return {JobResult::Failed, "Ошибка записи", MsgKind::Error};

  // "OK", and the code and the counter advance, only for a number the card reads back.
  const Block16 written = plan.Block;
  ExpectReadBack([this, written] { return ReadBackWorkBlock(written, SlotSystemKeyA); });
  if (!CheckBox1.Checked) return {JobResult::Done, "", MsgKind::Information};
  job_.OnDone = [this] {
    CSpinEdit4.SetValue(CSpinEdit4.Value() + 1);
    CSpinEdit9.SetValue(CSpinEdit9.Value() + 1);
  };
  // The last code cannot advance: the next card would get this number again.
  if (plan.Code >= CSpinEdit4.MaxValue)
    return {JobResult::Done,
            "OK\nКод " + std::to_string(plan.Code) +
                " наибольший и не увеличивается: у следующей карты был бы тот же номер. "
                "Задайте другой фасилити или код.",
            MsgKind::Information};
  return {JobResult::Done, "OK", MsgKind::Information};
}

void TMainWindow::ShowWorkCardNumber() {
  // Runs inside an identification, with the settings its job collected.
  const int width = workcard::NumberWidth(Config.InterfaceBits);
  const uint64_t value = workcard::DecodeNumber(Lib.Reply, width);
  const workcard::NumberParts parts = workcard::SplitNumber(value);

  SetPanelText(
      1, "Рабочая карта " + std::to_string(parts.Facility) + ":" + std::to_string(parts.Code));
  CSpinEdit7.SetValue(parts.Facility);
  CSpinEdit8.SetValue(parts.Code);
  edNumber.Text = workcard::NumberText(parts);
  Edit2.Text = workcard::MaskText(parts);
  Identified.HasNumber = true;
  Identified.Facility = parts.Facility;
  Identified.Code = parts.Code;
  Identified.MaskText = Edit2.Text;
  Identified.NumberText = edNumber.Text;
  Identified.Controller = workcard::ControllerNumberFor(
      value, width, Config.NumberMode, Config.InterfaceBits, Config.InterfaceFlags);
  ShowControllerNumber(Identified.Controller);
}

void TMainWindow::Button15Click() {
  RunWritingJob(JobKind::CreateWorkCard, -1, 1, [this](uint8_t kind) -> JobOutcome {
    // A number the card cannot carry whole is written only when the operator agrees to
    // what the card will hold (a series asks once, before its first card).
    std::string cut;
    if ((kind == SlotSystemKeyA || kind == SlotTransport) && !CutNumberAgreed &&
        !NumberKeptWhole(cut) && Op.Ask(MsgKind::Warning, cut, "Записать") != MsgAnswer::Ok)
      return {JobResult::Refused, "", MsgKind::Warning};
    switch (kind) {
      case SlotSystemKeyA:
        job_.Number = PlanWorkCardNumber();
        return WriteWorkCardNumber();
      case SlotTransport: {
        job_.Number = PlanWorkCardNumber();
        const Key6& systemKey = Lib.Keys[SlotSystemKeyA].Key;
        if (WriteTrailerKeys(Config.WorkSector, systemKey, MadeTrailerByte, systemKey) != 0)
          return SystemKeyWriteError();
        // The sector is the system key's now, whatever the number mode makes of the rest.
        ExpectReadBack([this] { return Identified.Kind == SlotSystemKeyA; });
        JobOutcome outcome = WriteWorkCardNumber();
        if (outcome.Result == JobResult::NothingToDo) outcome.Result = JobResult::Done;
        return outcome;
      }
      case SlotProgramming:
        return {JobResult::Refused, "!!! Это карта программирования !!!", MsgKind::Warning};
      case SlotD:
        return {JobResult::Refused, "!!! Это карта D !!!", MsgKind::Warning};
      default:
        return {JobResult::Refused, "Неизвестная карта", MsgKind::Error};
    }
  });
}

void TMainWindow::Button2Click() {
  const uint32_t linkFailures = Lib.LinkFailures();
  CollectSettings();
  IdentifyCard();
  // "Нет карты" from a reader that stopped answering, or a kind the card was not read for,
  // would be an answer the card never gave: it settles nothing in the register either.
  if (Lib.LinkFailures() != linkFailures)
    ShowMessage(MsgKind::Error, ReaderSilentText);
  else if (Identified.ReadFailed)
    ShowMessage(MsgKind::Error, ReadErrorText);
  else if (Observer)
    Observer->CardChecked(Identified);
}

void TMainWindow::Button6Click() {
  CSpinEdit3.SetValue(CSpinEdit7.Value());
  CSpinEdit4.SetValue(CSpinEdit8.Value());
  Edit1.Text = Edit2.Text;
}

void TMainWindow::Button3Click() {
  RunWritingJob(JobKind::DeleteCard, -1, 1, [this](uint8_t kind) -> JobOutcome {
    const JobOutcome writeError{JobResult::Failed, "Ошибка записи", MsgKind::Error};
    const Block16 zeros{};
    const uint8_t numberBlock = FirstDataBlock(Config.WorkSector);
    // Sector 1 of a programming or D card: both data blocks zeroed, then the withdrawn
    // trailer. Key B stays zero from the cleared image.
    const auto cleanServiceSector = [&]() -> JobOutcome {
      const uint8_t first = FirstDataBlock(ServiceSector);
      std::memset(BlockImage(), 0, 16);
      if (JobWriteBlock(first) != 0) return writeError;
      if (JobWriteBlock(static_cast<uint8_t>(first + 1)) != 0) return writeError;
      if (WriteTrailerKeys(ServiceSector, TransportKey, WithdrawnTrailerByte) != 0)
        return writeError;
      ExpectReadBack([this, zeros] {
        return ReadBackBlock4(zeros, SlotTransport) &&
               ReadBackBlock(static_cast<uint8_t>(FirstDataBlock(ServiceSector) + 1), zeros);
      });
      return {JobResult::Done, "OK", MsgKind::Information};
    };

    switch (kind) {
      case SlotSystemKeyA:
        std::memset(BlockImage(), 0, 16);
        if (JobWriteBlock(numberBlock) != 0) return writeError;
        if (WriteTrailerKeys(Config.WorkSector, TransportKey, WithdrawnTrailerByte) != 0)
          return writeError;
        ExpectReadBack([this, zeros] { return ReadBackWorkBlock(zeros, SlotTransport); });
        return {JobResult::Done, "OK", MsgKind::Information};
      case SlotTransport:
        std::memset(BlockImage(), 0, 16);
        if (JobWriteBlock(numberBlock) != 0) return writeError;
        if (JobWriteBlock(static_cast<uint8_t>(numberBlock + 1)) != 0) return writeError;
        ExpectReadBack([this, zeros, numberBlock] {
          return ReadBackWorkBlock(zeros, SlotTransport) &&
                 ReadBackBlock(static_cast<uint8_t>(numberBlock + 1), zeros);
        });
        return {JobResult::Done, "Карта уже чистая", MsgKind::Information};
      case SlotProgramming:
        // An answer other than OK ends the job where it stands: the card stays selected.
        for (const char* question :
             {"!!! Это карта программирования !!!  Вы уверены?",
              "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?"}) {
          if (Ask(MsgKind::Warning, question, "Удалить") != MsgAnswer::Ok) {
            job_.KeepCard = true;
            return {JobResult::Refused, "", MsgKind::Warning};
          }
        }
        return cleanServiceSector();
      case SlotD:
        return cleanServiceSector();
      default:
        return {JobResult::Refused, "Неизвестная карта", MsgKind::Error};
    }
  });
}

}  // namespace tarvik
