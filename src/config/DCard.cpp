// The D card (sector 1 under the installation's D key, the signature in blocks 4 and 5) and
// the change lock of the Emission page.
#include <cstring>

#include "card/Geometry.h"
#include "config/MainWindow.h"

namespace tarvik {

void TMainWindow::Button8Click() {
  if (CollectSettings()) return;
  const uint8_t workSector = Config.WorkSector;
  Config.WorkSector = ServiceSector;
  const uint8_t kind = IdentifyCard();

  const Key6 dKey = Lib.Keys[SlotD].Key;
  if (PrepareServiceSector(kind, SlotD, dKey)) {
    uint8_t* image = BlockImage();
    std::memcpy(image, DCardSignature, sizeof DCardSignature);
    const uint8_t first = FirstDataBlock(ServiceSector);
    if (Lib.WriteBlock(Lib.Ref, first) != 0 ||
        Lib.WriteBlock(Lib.Ref, static_cast<uint8_t>(first + 1)) != 0)
      ServiceError("Ошибка записи", SlotD, dKey);
    else
      ShowMessage(MsgKind::Information, "OK");
  }

  Config.WorkSector = workSector;
  Lib.ReleaseCard(Lib.Ref);
  IdentifyCard();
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
