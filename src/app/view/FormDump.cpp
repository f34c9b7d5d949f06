/*
 * Under TARVIK_TEST_HOOKS, writes a text picture of a window to a file when F12 is pressed;
 * otherwise installing it does nothing. InstallFormDump takes the file path from the environment
 * and hangs a DumpOnKey filter on the application. On the key, Dump walks the window's named
 * widgets, then adds the tooltip, the cursor and any open message boxes. Each entry is one line of
 * four tab-separated fields: name, screen geometry, state and text.
 */
#include "app/view/FormDump.h"

#ifdef TARVIK_TEST_HOOKS
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

#include "app/view/ElidedLabel.h"

namespace tarvik::app {
namespace {

QString Escaped(QString text) {
  // Backslashes must go first: done later, this would double the ones added for tabs and newlines,
  // and the text could not be read back.
  text.replace('\\', "\\\\");
  text.replace('\t', "\\t");
  text.replace('\n', "\\n");
  return text;
}

// Takes a rectangle in the widget's own coordinates and gives "x,y,width,height" with the corner
// in screen coordinates, so entries from different windows share one system.
QString Geometry(const QWidget* w, QRect local) {
  const QPoint at = w->mapToGlobal(local.topLeft());
  return QString("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(local.width()).arg(local.height());
}

QString State(const QWidget* w, bool checked, bool current = false) {
  // isVisible also depends on the parents, so a widget on a tab page that is not selected reads as
  // hidden.
  QString s = w->isVisible() ? "visible" : "hidden";
  s += w->isEnabled() ? ",enabled" : ",disabled";
  if (checked) s += ",checked";
  if (current) s += ",current";
  // The button Enter presses, and the widget the keyboard goes to.
  if (auto* push = qobject_cast<const QPushButton*>(w); push != nullptr && push->isDefault())
    s += ",default";
  if (w->hasFocus()) s += ",focused";
  return s;
}

// The first matching type wins. QHeaderView is itself a QAbstractItemView, so it has to be tested
// before the general item view branch, or a header would be dumped as rows of cells.
QString Text(const QWidget* w) {
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* s = qobject_cast<const QSpinBox*>(w)) return s->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (auto* m = qobject_cast<const QPlainTextEdit*>(w)) return m->toPlainText();
  if (auto* h = qobject_cast<const QHeaderView*>(w)) {
    // The titles in the order shown; the section the rows are ordered by is marked "^"
    // (ascending) or "v".
    QStringList titles;
    for (int v = 0; v < h->count(); ++v) {
      // Turns a position on screen into the model's column: if the user dragged column 2 to the
      // front, position 0 gives 2.
      const int section = h->logicalIndex(v);
      QString title = h->model()->headerData(section, h->orientation()).toString();
      if (h->isSortIndicatorShown() && h->sortIndicatorSection() == section)
        title += h->sortIndicatorOrder() == Qt::AscendingOrder ? " ^" : " v";
      titles << title;
    }
    return titles.join(" | ");
  }
  if (auto* t = qobject_cast<const QAbstractItemView*>(w); t != nullptr && t->model() != nullptr) {
    // A line per row read so far, its cells between " | ".
    const QAbstractItemModel* m = t->model();
    QStringList rows;
    // Only top-level rows are listed; children in a tree model are not visited.
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
      rows << cells.join(" | ");
    }
    return rows.join('\n');
  }
  return {};
}

// Only the last field is escaped: a raw tab or newline in it would look like another field or
// entry.
QString Line(const QString& name, const QString& geometry, const QString& state,
             const QString& text) {
  return name + '\t' + geometry + '\t' + state + '\t' + Escaped(text) + '\n';
}

QString Dump(const QWidget* window) {
  QString out =
      Line("Window", Geometry(window, window->rect()), State(window, false), window->windowTitle());
  // The search is recursive, so widgets at any depth are listed.
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    // Unnamed widgets cannot be referred to, and the qt_ prefix marks Qt's own inner parts, such
    // as the line edit inside a spin box.
    if (name.isEmpty() || name.startsWith("qt_")) continue;
    QRect rect = w->rect();
    const QWidget* frame = w;
    bool current = false;
    // A page is reached through its tab.
    if (auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget())) {
      // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
      // grandparent. The page is given its tab's rectangle, which stays clickable while the page
      // itself is hidden.
      if (auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget())) {
        frame = tabs->tabBar();
        rect = tabs->tabBar()->tabRect(tabs->indexOf(const_cast<QWidget*>(w)));
        current = tabs->currentWidget() == w;
      }
    }
    auto* button = qobject_cast<const QAbstractButton*>(w);
    out += Line(name, Geometry(frame, rect),
                State(w, button != nullptr && button->isChecked(), current), Text(w));
    // A header's sections, each where it can be clicked: NAME.0, NAME.1… by column.
    if (auto* h = qobject_cast<const QHeaderView*>(w);
        h != nullptr && h->model() != nullptr && h->orientation() == Qt::Horizontal) {
      // Numbered by the model's column, not by screen order as in Text, so NAME.1 stays the same
      // column after the user moves it. The viewport position takes scrolling into account.
      for (int section = 0; section < h->count(); ++section) {
        const QRect at(h->sectionViewportPosition(section), 0, h->sectionSize(section),
                       h->viewport()->height());
        out += Line(name + "." + QString::number(section), Geometry(h->viewport(), at),
                    State(w, false), h->model()->headerData(section, h->orientation()).toString());
      }
    }
    // A panel that elides: what it paints, and the whole text its tooltip gives.
    if (auto* elided = dynamic_cast<const ElidedLabel*>(w)) {
      out += Line(name + ".Shown", Geometry(w, w->rect()), State(w, false), elided->ShownText());
      out += Line(name + ".ToolTip", Geometry(w, w->rect()), State(w, false), w->toolTip());
    }
  }
  // The tooltip shown, if any. The key that asks for the dump closes it first, but its text
  // stays with Qt until the event loop next turns.
  if (const QString tip = QToolTip::text(); !tip.isEmpty())
    out += Line("ToolTip", Geometry(window, window->rect()), "visible,enabled", tip);
  // The wait cursor of a job under way ("wait"), or the ordinary one ("normal").
  const QCursor* cursor = QApplication::overrideCursor();
  out += Line("Cursor", "0,0,0,0", "",
              cursor != nullptr && cursor->shape() == Qt::WaitCursor ? "wait" : "normal");
  // Message boxes are windows of their own, so they are looked for among all top-level widgets,
  // whatever their parent. A button that is neither the standard Ok nor Cancel is listed as
  // "Other".
  for (const QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<const QMessageBox*>(top);
    if (box == nullptr || !box->isVisible()) continue;
    out += Line("MessageBox", Geometry(box, box->rect()), State(box, false), box->text());
    for (QAbstractButton* b : box->buttons()) {
      const QMessageBox::StandardButton which = box->standardButton(b);
      const char* role = which == QMessageBox::Ok       ? "Ok"
                         : which == QMessageBox::Cancel ? "Cancel"
                                                        : "Other";
      out +=
          Line(QString("MessageBox.") + role, Geometry(b, b->rect()), State(b, false), b->text());
    }
  }
  return out;
}

class DumpOnKey final : public QObject {
 public:
  // Being a child of the window, the filter is deleted with it, so window_ does not outlive its
  // target. Qt drops a destroyed filter from the application by itself.
  DumpOnKey(QWidget* window, QString path) : QObject(window), window_(window), path_(path) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* press = static_cast<QKeyEvent*>(event);
    // Only a plain F12 counts; with Shift or another modifier the key goes on to the program as
    // usual.
    if (press->key() != Qt::Key_F12 || press->modifiers() != Qt::NoModifier) return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so whoever waits for
    // the dump never finds it half written.
    QSaveFile file(path_);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(Dump(window_).toUtf8());
      file.commit();
    }
    // The key is consumed even when the file could not be opened, so the focused widget never sees
    // it.
    return true;
  }

 private:
  QWidget* window_;
  QString path_;
};

}  // namespace

void InstallFormDump(QWidget* window) {
  const QString path = qEnvironmentVariable("TARVIK_TEST_DUMP_FORM");
  if (path.isEmpty()) return;
  // Installed on the application rather than the window, so the key also works while a dialog has
  // the focus. With the variable unset or empty, nothing is installed and F12 is left alone.
  qApp->installEventFilter(new DumpOnKey(window, path));
}

}  // namespace tarvik::app

#else  // the packaged programs: no form dump, F12 is an ordinary key

namespace tarvik::app {

void InstallFormDump(QWidget*) {}

}  // namespace tarvik::app

#endif
