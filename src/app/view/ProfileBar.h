#pragma once
// The profile bar above the pages: "Объект:" with the profiles (and an item for none), and
// buttons to save the settings page as the chosen profile, as a new one, or to delete it.
// Choosing a profile shows its settings and takes its own system key, if it has one; the
// bar is disabled while the settings are locked ("X Запретить изменения X").
#include <QWidget>
#include <functional>
#include <string>

#include "config/JobSettings.h"
#include "config/KeysFile.h"
#include "profile/ProfileStore.h"

class QComboBox;
class QPushButton;

namespace tarvik {
class TMainWindow;
}

namespace tarvik::app {

class MainView;

class ProfileBar final : public QWidget {
  Q_OBJECT

 public:
  // `keys`: the keys file as read at start-up. Call after the view is attached, before the
  // window's Start: the settings the window shows then are those of "no profile".
  ProfileBar(TMainWindow& window, MainView& view, profile::ProfileStore store,
             const KeysFileResult& keys);

  // Chooses the profile `name` (empty: none). False, with no message, when there is none
  // such or it cannot be read; the bar then stays on no profile.
  bool Choose(const std::string& name, bool quiet = false);
  std::string Current() const { return current_; }
  // Runs after the operator chose, saved or deleted a profile.
  std::function<void(const std::string& name)> Changed;

  // Follows the form: disabled while the settings are locked.
  void FollowForm();

 private:
  void Fill();
  void Save(const std::string& name);
  void SaveAs();
  void Delete();
  void Report(const std::string& text);

  TMainWindow& window_;
  MainView& view_;
  profile::ProfileStore store_;
  KeysFileResult keys_;
  JobSettings none_;  // the settings without a profile
  std::string current_;
  QComboBox* box_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* saveAs_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace tarvik::app
