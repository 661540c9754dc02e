// SPDX-License-Identifier: GPL-3.0-or-later

#include "fonts/dialog_fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr int kDialogPointSize = 8;

}  // namespace

QFont DialogFont() {
  const QString shellFamily = QStringLiteral("MS Shell Dlg");
  QFont font = QFontDatabase::families().contains(shellFamily, Qt::CaseInsensitive)
                   ? QFont(shellFamily)
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(kDialogPointSize);
  return font;
}

QFont DisplayFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setBold(true);
  // The height is the cell height (ascent plus descent), not the em size: measure the cell of
  // a large em and scale it down.
  constexpr double kProbeEm = 1000.0;
  font.setPixelSize(static_cast<int>(kProbeEm));
  const QFontMetricsF probe(font);
  const double cellPerEm = (probe.ascent() + probe.descent()) / kProbeEm;
  const double em = cellPerEm > 0.0 ? kDisplayCellHeight / cellPerEm : kDisplayCellHeight;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(em))));
  return font;
}

}  // namespace velmora
