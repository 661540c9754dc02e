// SPDX-License-Identifier: GPL-3.0-or-later

#include "window/about_dialog.h"

#include <QKeyEvent>
#include <QLabel>

#include "build_info.h"
#include "window/dialog_controls.h"
#include "fonts/dialog_fonts.h"
#include "window/dialog_template.h"

namespace velmora {

CAboutDlg::CAboutDlg(QWidget* parent)
    : CAboutDlg(QString::fromUtf8(build::kAuthorCredit), QString::fromUtf8(build::kWebAddress),
                parent) {}

CAboutDlg::CAboutDlg(const QString& authorCredit, const QString& webAddress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  // CustomizeWindowHint above switches off the default title-bar hints, so the frame gets just the
  // ones listed with it.
  setObjectName(QStringLiteral("IDD_ABOUTBOX"));
  setWindowTitle(QString::fromUtf8(kAboutDialogCaption));
  // The font must be set before the units are measured: the fixed size and every control's
  // rectangle are scaled from it.
  setFont(DialogFont());
  const DialogUnitConverter units(BaseUnitsOf(font()));
  setFixedSize(units.ToPixels(kAboutDialogWidthDlu, kAboutDialogHeightDlu));

  const std::vector<QWidget*> lines = BuildControls(*this, kAboutDialogControls, units);
  // The casts here hold because both indexed rows are StaticText, which becomes a QLabel;
  // reordering the table means changing the index constants too.
  auto* credit = static_cast<QLabel*>(lines[kAboutCreditLine]);
  credit->setText(authorCredit);
  auto* web = static_cast<QLabel*>(lines[kAboutWebLine]);
  // Appends to the table's text, whose trailing space separates it from the address.
  web->setText(web->text() + webAddress);
}

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
  // Without buttons there is no default one, so Enter closes the box here.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  // Esc is handled by QDialog, which rejects the dialog.
  QDialog::keyPressEvent(event);
}

}  // namespace velmora
