// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/dialog_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "window/level_bar.h"

namespace velmora {
namespace {

// Each widget is parented to the window, which deletes it. A new ControlKind needs a case of its
// own, since BuildControls uses the result without a null check.
QWidget* CreateWidget(QWidget& window, const ControlTemplate& control) {
  const QString text = QString::fromUtf8(control.text);
  switch (control.kind) {
    case ControlKind::StaticText:
    case ControlKind::SunkenText: {
      auto* label = new QLabel(&window);
      // Plain format stops QLabel from guessing rich text, so markup characters show literally,
      // also in texts set later.
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      // Overrides the alignment and wrapping set just above: the framed text stays on one line,
      // centred vertically.
      if (control.kind == ControlKind::SunkenText) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(false);
      }
      label->setFocusPolicy(Qt::NoFocus);
      return label;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(text, &window);
      // No button is ever the default one: Enter presses the focused button, and in a field it
      // ends the window (the window handles both).
      button->setAutoDefault(false);
      button->setDefault(false);
      button->setFocusPolicy(Qt::StrongFocus);
      return button;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(text, &window);
      edit->setFrame(true);
      edit->setFocusPolicy(Qt::StrongFocus);
      return edit;
    }
    case ControlKind::LevelBar: {
      auto* bar = new LevelBar(&window);
      bar->setOrientation(Qt::Vertical);
      bar->setTextVisible(false);
      bar->setFocusPolicy(Qt::NoFocus);
      return bar;
    }
  }
  return nullptr;
}

}  // namespace

// Element i of the result is row i of the table; the About box relies on this to find its lines by
// index.
std::vector<QWidget*> BuildControls(QWidget& window, std::span<const ControlTemplate> controls,
                                    const DialogUnitConverter& units) {
  std::vector<QWidget*> widgets;
  widgets.reserve(controls.size());
  QWidget* previousTabStop = nullptr;
  for (const ControlTemplate& control : controls) {
    QWidget* widget = CreateWidget(window, control);
    widget->setObjectName(QString::fromUtf8(control.name));
    widget->setGeometry(units.ToPixels(control.rect));
    if (control.hidden) widget->hide();
    // Hidden controls stay out of the chain. In the search table the label and the hidden
    // IDC_PROCESS are passed over, so IDC_FREQ_START is the first stop and IDC_FREQ_END is linked
    // after it.
    if (widget->focusPolicy() != Qt::NoFocus && !control.hidden) {
      // Links each stop to the one before, so table order decides tab order whatever the positions
      // on screen.
      if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    }
    widgets.push_back(widget);
  }
  return widgets;
}

}  // namespace velmora
