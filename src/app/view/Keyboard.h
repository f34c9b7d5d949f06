#pragma once
// The window's keyboard beyond what the widgets do of themselves: Tab in the order the page
// reads, Enter for the page's main button, and Alt+letter for the buttons.
#include <QChar>
#include <vector>

class QPushButton;
class QWidget;

namespace tarvik::app {

class MainView;

// Tab goes through `chain` in this order (and Shift+Tab back).
void ChainFocus(const std::vector<QWidget*>& chain);

// Enter (either key) anywhere on `page` that does not take it itself: a focused button of
// the page runs, except one of `noEnter` (a job that destroys: it wants a deliberate click
// or Space); elsewhere `main` runs, when it is shown and enabled. `main` may be null.
void EnterRuns(QWidget* page, QPushButton* main, std::vector<QPushButton*> noEnter = {});

// Alt+`letter` clicks `button` while it is shown and enabled. The caption stays exactly as
// it is (the help page lists the keys). `letter` is Cyrillic; the Latin key on the same place of
// the keyboard works too, so that the key does not depend on the layout switched on.
void AltKey(QPushButton* button, QChar letter);

// The Emission page's keyboard: Фасилити, Код, "След." and on down the page; Enter creates
// a work card and never deletes one.
void SetUpEmissionKeys(const MainView& view, QWidget* page);
// The other pages' buttons.
void SetUpSettingsKeys(const MainView& view, QWidget* page);
void SetUpCardTestKeys(const MainView& view, QWidget* page);

}  // namespace tarvik::app
