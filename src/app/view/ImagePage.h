#pragma once
// The part "Образ карты" of the card test page: the buttons that read, open, save, compare
// and write a card image, the kinds recognised, and the image as a table of blocks. The
// work is ImageDesk's; this only asks for files and shows.
#include <QGroupBox>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tarvik {
class TMainWindow;
namespace image {
class ImageDesk;
}
}  // namespace tarvik

namespace tarvik::app {

class MainView;

class ImagePage final : public QGroupBox {
  Q_OBJECT

 public:
  ImagePage(MainView& view, TMainWindow& window, QWidget* parent = nullptr);
  ~ImagePage() override;

 private:
  // Runs `action` as the window runs its card jobs (busy cursor, one reader job), then
  // shows the desk's state.
  void Run(const std::function<void()>& action);
  void Refresh();
  void ShowDetail();
  void ChooseKeyList();
  void OpenClicked();
  void SaveClicked();
  void CompareFileClicked();
  void WriteClicked();
  QString AskFile(const QString& title, const QString& filters, bool save,
                  QString* chosenFilter = nullptr);

  MainView& view_;
  std::unique_ptr<image::ImageDesk> desk_;
  QPushButton* keyList_;
  std::vector<QPushButton*> needImage_;  // enabled once an image is shown
  QCheckBox* withKeys_;
  QLabel* heading_;
  QLabel* kinds_;
  QLabel* note_;
  QTableWidget* table_;
  QLabel* detail_;
};

}  // namespace tarvik::app
