/*
 * Lets the operator switch the settings form between named profiles and save or delete them.
 * Choose, Save and Delete share one path: the form's edits or the store are read, current_ is
 * settled, the system key is looked up for that name, and Fill rebuilds the list and the buttons'
 * state. current_ is empty for "no profile", whose settings are the snapshot taken in the
 * constructor. The Changed callback runs after the operator's actions, not from Choose itself, so
 * a caller choosing by program gets no callback.
 */
#include "app/view/ProfileBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/view/MainView.h"
#include "app/view/Questions.h"
#include "config/MainWindow.h"

namespace tarvik::app {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

const char* const NoProfile = "(без профиля)";

}  // namespace

ProfileBar::ProfileBar(TMainWindow& window, MainView& view, profile::ProfileStore store,
                       const KeysFileResult& keys)
    : QWidget(&view), window_(window), view_(view), store_(std::move(store)), keys_(keys) {
  setObjectName("ProfileBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 0);
  auto* label = new QLabel("Объект:", this);
  label->setObjectName("lblProfile");
  box_ = new QComboBox(this);
  box_->setObjectName("cbProfile");
  box_->setMinimumWidth(160);
  label->setBuddy(box_);
  save_ = new QPushButton("Сохранить", this);
  save_->setObjectName("btnProfileSave");
  saveAs_ = new QPushButton("Сохранить как…", this);
  saveAs_->setObjectName("btnProfileSaveAs");
  delete_ = new QPushButton("Удалить", this);
  delete_->setObjectName("btnProfileDelete");
  row->addWidget(label);
  row->addWidget(box_, 1);
  row->addWidget(save_);
  row->addWidget(saveAs_);
  row->addWidget(delete_);

  // What was typed must reach the model before ReadSettings takes it. This snapshot is what "no
  // profile" brings back later, so it has to be taken before any profile is chosen.
  view_.ReadEdits();
  none_ = window_.ReadSettings();
  Fill();
  // The activated signal comes only from the operator's pick, not from Fill's setCurrentIndex.
  // Item 0 is the "no profile" entry and maps to the empty name. The callback gets current_ rather
  // than the name picked, as a failed load leaves no profile chosen.
  connect(box_, &QComboBox::activated, this, [this](int index) {
    const std::string name = index <= 0 ? std::string() : box_->itemText(index).toStdString();
    Choose(name);
    if (Changed) Changed(current_);
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (current_.empty())
      SaveAs();
    else
      Save(current_);
  });
  connect(saveAs_, &QPushButton::clicked, this, [this] { SaveAs(); });
  connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
}

void ProfileBar::Fill() {
  // Rebuilding passes through passing index changes (-1 after clear, 0 after the first item),
  // which the blocker keeps from listeners.
  const QSignalBlocker quiet(box_);
  box_->clear();
  box_->addItem(NoProfile);
  for (const profile::Entry& e : store_.List()) box_->addItem(Q(e.Name));
  // findText gives -1 for a name not in the list, and the box then falls back to item 0.
  const int at = current_.empty() ? 0 : box_->findText(Q(current_));
  box_->setCurrentIndex(at < 0 ? 0 : at);
  FollowForm();
}

// Puts a profile's settings, or those of "no profile", on the form. A failed load falls back to
// "no profile" and is reported unless `quiet` is set.
bool ProfileBar::Choose(const std::string& name, bool quiet) {
  view_.ReadEdits();
  JobSettings settings = window_.ReadSettings();
  // Code and Counter belong to the form, not to the profile. With Counter at 120 on the form, a
  // profile holding 1 still leaves 120 after the switch. They are read after ReadEdits, so values
  // just typed are kept too.
  const int64_t code = settings.Code, counter = settings.Counter;
  bool ok = true;
  if (name.empty()) {
    settings = none_;
  } else {
    // The store fills a copy, so a load that fails halfway leaves `settings` untouched.
    JobSettings loaded = settings;
    profile::Entry from;
    bool unknown = false;
    std::string error;
    ok = store_.Load(name, loaded, from, unknown, error);
    if (ok)
      settings = loaded;
    else if (!quiet)
      Report(error);
  }
  // Set before the key lookup and Fill, which both go by current_.
  current_ = ok ? name : std::string();
  if (!ok) settings = none_;
  settings.Code = code;
  settings.Counter = counter;
  // The profile's own system key, else the file's.
  const InstallationKeys keys = KeysForProfile(keys_, current_);
  window_.Installation.System = keys.System;
  window_.ShowSettings(settings);
  Fill();
  view_.ShowModel();
  return ok;
}

// Writes to the user's place even when the chosen profile came from elsewhere. On failure the
// chosen profile, its key and the list stay as they were.
void ProfileBar::Save(const std::string& name) {
  view_.ReadEdits();
  std::string error;
  if (!store_.Save(profile::Place::User, name, window_.ReadSettings(), error)) {
    Report(error);
    return;
  }
  current_ = name;
  window_.Installation.System = KeysForProfile(keys_, current_).System;
  Fill();
  if (Changed) Changed(current_);
}

void ProfileBar::SaveAs() {
  bool ok = false;
  const QString typed = QInputDialog::getText(this, "Сохранить как…",
                                              "Имя профиля:", QLineEdit::Normal, Q(current_), &ok);
  if (!ok) return;
  const std::string name = typed.toStdString();
  if (const std::string why = profile::NameRefusal(name); !why.empty()) {
    Report(why);
    return;
  }
  // Saving under the current name needs no question, being the same as the Save button; another
  // name that exists is replaced only after the operator agrees.
  if (name != current_ && store_.Find(name) &&
      !AskVerb(this, QMessageBox::Question, windowTitle(),
               Q("Профиль «" + name + "» уже есть. Заменить?"), "Заменить"))
    return;
  Save(name);
}

void ProfileBar::Delete() {
  if (current_.empty()) return;
  const std::optional<profile::Entry> entry = store_.Find(current_);
  if (!AskVerb(this, QMessageBox::Question, window()->windowTitle(),
               Q("Удалить профиль «" + current_ + "»?"), "Удалить"))
    return;
  std::string error;
  // The profile is removed from the place where it was found; if it was not found, the user's
  // place is tried and the store gives the reason for a failure.
  if (!store_.Remove(entry ? entry->Where : profile::Place::User, current_, error)) {
    Report(error);
    return;
  }
  // A site's profile of the same name may remain; else the page stays as it is, unnamed.
  if (!store_.Find(current_)) current_.clear();
  window_.Installation.System = KeysForProfile(keys_, current_).System;
  Fill();
  if (Changed) Changed(current_);
}

void ProfileBar::FollowForm() {
  // "X Запретить изменения X" disables itself: the settings are locked from then on.
  const bool open = window_.Button4.Enabled;
  box_->setEnabled(open);
  save_->setEnabled(open);
  saveAs_->setEnabled(open);
  // Deleting needs a chosen profile as well as an unlocked form. Fill ends here, so the button
  // follows each change of current_.
  delete_->setEnabled(open && !current_.empty());
}

void ProfileBar::Report(const std::string& text) {
  view_.Message(form::MsgKind::Error, form::MsgButtons::Ok, text);
}

}  // namespace tarvik::app
