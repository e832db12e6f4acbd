#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

namespace mailmoat::test {

// The Alt key a caption gives ("&Next >" gives N); none without one ("&&" is a plain "&").
inline QChar MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toUpper();
    ++i;
  }
  return {};
}

// "Alt+N: &Numbers..., &Next >" for every key that two captions share, given as the
// captions by key.
inline QStringList Clashes(const QString& where, const QMap<QChar, QStringList>& byKey) {
  QStringList found;
  for (auto it = byKey.begin(); it != byKey.end(); ++it)
    if (it.value().size() > 1) found << where + ": Alt+" + it.key() + ": " + it.value().join(", ");
  return found;
}

// The keys two captions share in `window` as it shows now: the buttons, buddy labels, group
// boxes and menu titles that can be seen (a disabled one counts: it is enabled later),
// and within each of the window's menus, its items.
inline QStringList MnemonicClashes(QWidget* window) {
  const QString where = window->objectName();
  QMap<QChar, QStringList> byKey;
  const auto add = [&](QMap<QChar, QStringList>& keys, const QString& text) {
    const QChar key = MnemonicOf(text);
    if (!key.isNull()) keys[key] << text;
  };
  const auto seen = [window](QWidget* w) { return w == window || w->isVisibleTo(window); };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!seen(w) || qobject_cast<QMenu*>(w) != nullptr) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(byKey, button->text());
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->buddy() != nullptr)
      add(byKey, label->text());
    if (auto* box = qobject_cast<QGroupBox*>(w)) add(byKey, box->title());
    if (auto* bar = qobject_cast<QMenuBar*>(w))
      for (QAction* a : bar->actions()) add(byKey, a->text());
  }
  QStringList found = Clashes(where, byKey);
  for (QMenu* menu : window->findChildren<QMenu*>()) {
    QMap<QChar, QStringList> items;
    for (QAction* a : menu->actions())
      if (a->isVisible() && !a->isSeparator()) add(items, a->text());
    found << Clashes(where + " menu " + (menu->objectName().isEmpty() ? menu->title() : menu->objectName()), items);
  }
  return found;
}

// MnemonicClashes over every page the window can show: each page of each stack in turn. The
// pages shown at the start are shown again at the end.
inline QStringList WalkMnemonics(QWidget* window) {
  QStringList found = MnemonicClashes(window);
  for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
    const int shown = stack->currentIndex();
    for (int i = 0; i < stack->count(); ++i) {
      stack->setCurrentIndex(i);
      found << MnemonicClashes(window);
    }
    stack->setCurrentIndex(shown);
  }
  found.removeDuplicates();
  return found;
}

}  // namespace mailmoat::test
