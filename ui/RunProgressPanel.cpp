#include "RunProgressPanel.h"

#include "DialogUnits.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTextOption>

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

// A label that breaks its lines anywhere when a word does not fit, so that a long folder path in the
// narrow column stays readable whole instead of being cut off at the edge.
class WrapAnywhereLabel final : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        QTextOption option(alignment());
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter.drawText(QRectF(contentsRect()), text(), option);
    }
};

} // namespace

RunProgressPanel::RunProgressPanel(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("runProgress"));
    // The free space between Down and Convert in the page's right column.
    DialogUnits::place(this, 318, 88, 66, 80);
    fileLabel_ = makeLabel(this, "runFileLabel", 0, 10);
    pageLabel_ = makeLabel(this, "runPageLabel", 12, 10);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("runProgressBar"));
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    bar_->setAccessibleName(QStringLiteral("Conversion progress"));
    DialogUnits::place(bar_, 0, 25, 66, 9);
    // Room for the four lines of the stopping text.
    timeLeftLabel_ = makeLabel(this, "runTimeLeftLabel", 37, 39);
    waitingLabel_ = makeLabel(this, "runWaitingLabel", 58, 22);
    waitingLabel_->hide();
    summaryLabel_ = new WrapAnywhereLabel(this);
    summaryLabel_->setObjectName(QStringLiteral("runSummaryLabel"));
    summaryLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DialogUnits::place(summaryLabel_, 0, 0, 66, 76);
    summaryLabel_->hide();
    hide();
}

void RunProgressPanel::showProgress(const RunProgress& progress, RunProgress::Clock::time_point now,
                                    Stopping stopping) {
    summaryLabel_->hide();
    for (QWidget* figure : std::initializer_list<QWidget*>{fileLabel_, pageLabel_, bar_, timeLeftLabel_})
        figure->show();
    show();
    fileLabel_->setText(QString::fromStdString(FileProgressText(progress)));
    pageLabel_->setText(QString::fromStdString(PageProgressText(progress)));
    const int value = static_cast<int>(std::lround(progress.fraction() * kBarSteps));
    bar_->setValue(value);
    bar_->setAccessibleDescription(QStringLiteral("%1 % done").arg(value / 10));
    timeLeftLabel_->setText(stopping == Stopping::Now ? QLatin1String(kStoppingNow)
                            : stopping == Stopping::AfterCurrentFiles
                                ? QLatin1String(kStopping)
                                : QString::fromStdString(TimeLeftText(progress.timeLeft(now))));
}

void RunProgressPanel::showSummary(const QString& summary) {
    for (QWidget* figure : std::initializer_list<QWidget*>{fileLabel_, pageLabel_, bar_, timeLeftLabel_})
        figure->hide();
    summaryLabel_->setText(summary);
    summaryLabel_->setToolTip(summary);
    summaryLabel_->setAccessibleName(summary);
    summaryLabel_->show();
    show();
}

QString RunProgressPanel::shownSummary() const {
    return summaryLabel_->isHidden() ? QString() : summaryLabel_->text();
}

void RunProgressPanel::clearSummary() {
    if (summaryLabel_->isHidden()) return;
    summaryLabel_->hide();
    summaryLabel_->clear();
    hide();
}

void RunProgressPanel::showWaitingFiles(int count) {
    if (count <= 0) {
        waitingLabel_->hide();
        waitingLabel_->clear();
        return;
    }
    waitingLabel_->setText(count == 1
                               ? QStringLiteral("1 file will be added when this run ends.")
                               : QStringLiteral("%1 files will be added when this run ends.").arg(count));
    waitingLabel_->show();
}
