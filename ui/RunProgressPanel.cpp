#include "RunProgressPanel.h"

#include "DialogUnits.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {

// The bar counts in thousandths, so that a long run still moves it.
constexpr int kBarSteps = 1000;

// A line of the progress, placed by layOutLines.
QLabel* makeLabel(QWidget* panel, const char* objectName) {
    auto* label = new QLabel(panel);
    label->setObjectName(QLatin1String(objectName));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The summary: its words wrap, and the output folder at its end, when it names one, takes a line of
// its own, shortened in the middle to the width of the column ("/home/ann/…/Lumarch/") whenever the
// label is drawn, so that a long path is neither squeezed nor broken at its hyphens. The label's text
// is the whole summary, for screen readers too.
class RunProgressPanel::SummaryLabel final : public QLabel {
  public:
    using QLabel::QLabel;

    void setSummary(const QString& summary, const QString& folder) {
        folder_ = summary.endsWith(folder) ? folder : QString();
        setText(summary);
    }
    QString shownFolder() const {
        if (folder_.isEmpty()) return {};
        return fontMetrics().elidedText(folder_, Qt::ElideMiddle, contentsRect().width());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QString words = text().chopped(folder_.size()).trimmed();
        QRect area = contentsRect();
        QRect wordsArea;
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, words, &wordsArea);
        if (folder_.isEmpty()) return;
        area.setTop(wordsArea.bottom() + 1);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, shownFolder());
    }

  private:
    QString folder_;
};

RunProgressPanel::RunProgressPanel(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("runProgress"));
    // The free space between Down and Convert in the page's right column.
    DialogUnits::place(this, 318, 78, 66, 88);
    fileLabel_ = makeLabel(this, "runFileLabel");
    pageLabel_ = makeLabel(this, "runPageLabel");
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("runProgressBar"));
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    bar_->setAccessibleName(QStringLiteral("Conversion progress"));
    timeLeftLabel_ = makeLabel(this, "runTimeLeftLabel");
    waitingLabel_ = makeLabel(this, "runWaitingLabel");
    waitingLabel_->hide();
    layOutLines();
    summaryLabel_ = new SummaryLabel(this);
    summaryLabel_->setObjectName(QStringLiteral("runSummaryLabel"));
    summaryLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    summaryLabel_->setTextFormat(Qt::PlainText);
    DialogUnits::place(summaryLabel_, 0, 0, 66, 88);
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
    layOutLines();
}

void RunProgressPanel::layOutLines() {
    // From the top: the file and the page, a line each, the bar, then the time left (or Stop's text,
    // four lines) and the files waiting, as tall as their wrapped text; the space is tight enough that
    // the lines go by the font's height rather than by dialog units.
    const int lineHeight = fontMetrics().height();
    int top = 0;
    const auto place = [this, &top](QWidget* line, int height, int gap) {
        line->setGeometry(0, top, width(), height);
        top += height + gap;
    };
    place(fileLabel_, lineHeight, 1);
    place(pageLabel_, lineHeight, 3);
    place(bar_, DialogUnits::toPixelsY(9), 3);
    for (QLabel* line : {timeLeftLabel_, waitingLabel_})
        if (!line->isHidden()) place(line, std::max(lineHeight, line->heightForWidth(width())), 2);
}

void RunProgressPanel::showSummary(const QString& summary, const QString& folder) {
    for (QWidget* figure : std::initializer_list<QWidget*>{fileLabel_, pageLabel_, bar_, timeLeftLabel_})
        figure->hide();
    summaryLabel_->setSummary(summary, folder);
    summaryLabel_->setToolTip(summary);
    summaryLabel_->setAccessibleName(summary);
    summaryLabel_->show();
    show();
}

QString RunProgressPanel::shownSummary() const {
    return summaryLabel_->isHidden() ? QString() : summaryLabel_->text();
}

QString RunProgressPanel::shownSummaryFolder() const {
    return summaryLabel_->isHidden() ? QString() : summaryLabel_->shownFolder();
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
    layOutLines();
}
