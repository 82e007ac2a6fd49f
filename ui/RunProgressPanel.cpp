#include "RunProgressPanel.h"

#include "DialogUnits.h"

#include <QLabel>
#include <QProgressBar>

#include <cmath>

namespace {

// The bar counts in thousandths, so that a long run still moves it.
constexpr int kBarSteps = 1000;

QLabel* makeLabel(QWidget* panel, const char* objectName, int y, int height) {
    auto* label = new QLabel(panel);
    label->setObjectName(QLatin1String(objectName));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    DialogUnits::place(label, 0, y, 66, height);
    return label;
}

} // namespace

RunProgressPanel::RunProgressPanel(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("runProgress"));
    // The free space between Down and Convert in the page's right column.
    DialogUnits::place(this, 318, 88, 66, 76);
    fileLabel_ = makeLabel(this, "runFileLabel", 0, 10);
    pageLabel_ = makeLabel(this, "runPageLabel", 12, 10);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("runProgressBar"));
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    bar_->setAccessibleName(QStringLiteral("Conversion progress"));
    DialogUnits::place(bar_, 0, 25, 66, 9);
    timeLeftLabel_ = makeLabel(this, "runTimeLeftLabel", 37, 20);
    hide();
}

void RunProgressPanel::showProgress(const RunProgress& progress, RunProgress::Clock::time_point now) {
    fileLabel_->setText(QString::fromStdString(FileProgressText(progress)));
    pageLabel_->setText(QString::fromStdString(PageProgressText(progress)));
    const int value = static_cast<int>(std::lround(progress.fraction() * kBarSteps));
    bar_->setValue(value);
    bar_->setAccessibleDescription(QStringLiteral("%1 % done").arg(value / 10));
    timeLeftLabel_->setText(QString::fromStdString(TimeLeftText(progress.timeLeft(now))));
}
