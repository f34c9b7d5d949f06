// The D card (sector 1 under the installation's D key, the signature in blocks 4 and 5) and
// the change lock of the Emission page.
#include <cstring>

#include "card/Geometry.h"
#include "config/MainWindow.h"

namespace tarvik {

void TMainWindow::Button8Click() {
  RunWritingJob(JobKind::DCard, ServiceSector, 1, [this](uint8_t kind) -> JobOutcome {
    const Key6 dKey = Lib.Keys[SlotD].Key;
    JobOutcome stop;
    if (!PrepareServiceSector(kind, SlotD, dKey, stop)) return stop;
    Block16 signature{};
    std::memcpy(signature.data(), DCardSignature, sizeof DCardSignature);
    std::memcpy(BlockImage(), signature.data(), signature.size());
    const uint8_t first = FirstDataBlock(ServiceSector);
    if (JobWriteBlock(first) != 0 || JobWriteBlock(static_cast<uint8_t>(first + 1)) != 0)
      return ServiceError("Ошибка записи", SlotD, dKey);
    ExpectReadBack([this, signature] {
      return ReadBackBlock4(signature, SlotD) &&
             ReadBackBlock(static_cast<uint8_t>(FirstDataBlock(ServiceSector) + 1), signature);
    });
    return {JobResult::Done, "OK", MsgKind::Information};
  });
}

void TMainWindow::Button4Click() {
  // For the rest of the run; nothing undoes it but ComboBox3Change, which enables the
  // creation group again in the modes that use it.
  TabSheet5.TabVisible = false;
  TabSheet5.Visible = false;
  TabSheet5.Enabled = false;
  for (form::TGroupBox* group : {&GroupBox4, &GroupBox5, &GroupBox6, &GroupBox8}) {
    group->Visible = false;
    group->Enabled = false;
  }
  for (form::Control* c : std::initializer_list<form::Control*>{
           &CSpinEdit3, &CSpinEdit4, &Edit1, &CheckBox1, &Button1, &Button4, &Button6})
    c->Enabled = false;
}

}  // namespace tarvik
