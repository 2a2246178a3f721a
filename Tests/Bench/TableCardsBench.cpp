// Opening the table-cards sheet with 60 cards (target: at most 150 ms),
// printing 60 cards to an A4 PDF (target: at most 1.5 s), and painting one card
// whose event name is as long as the service allows (target: at most 5 ms).
// Run a Release build: bin/cratewise_tablecards_bench (offscreen by default).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "Models/AccountModels.h"
#include "TableCards/TableCardPrinting.h"
#include "TableCards/TableCardView.h"
#include "TableCards/TableCardsView.h"

namespace {

constexpr int kTables = 60;

SessionSummary perTableEvent()
{
    SessionSummary session;
    session.id = QStringLiteral("bench");
    session.eventName = QStringLiteral("Spring Gala, Riverside Ballroom");
    session.code = QStringLiteral("K7Q2-BENCH");
    session.consoleToken = QStringLiteral("token");
    session.qrMode = QrMode::perTable;
    return session;
}

// Built, grown to 60 tables, laid out and painted once, as a window shows it.
void openSheetWith60Cards(benchmark::State &state)
{
    QImage frame(900 * 2, 700 * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        TableCardsView view(QUrl(QStringLiteral("https://api.example.com")), perTableEvent(), QStringLiteral("nova"),
                            kTables);
        view.setTableCount(kTables);
        view.resize(900, 700);
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(openSheetWith60Cards)->Unit(benchmark::kMillisecond)->UseRealTime();

void print60CardsToPDF(benchmark::State &state)
{
    TableCardsView view(QUrl(QStringLiteral("https://api.example.com")), perTableEvent(), QStringLiteral("nova"),
                        kTables);
    view.setTableCount(kTables);
    const QList<const TableCardView *> cards = view.cards();
    QTemporaryDir folder;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(QStringLiteral("cards.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
        if (TableCardPrinting::printTo(printer, cards) != TableCardPrinting::Outcome::printed)
            state.SkipWithError("printing failed");
    }
}
BENCHMARK(print60CardsToPDF)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 32,767-character name: words, then one unbroken run, in both looks.
void paintCardWithLongName(benchmark::State &state)
{
    const QString name = QStringLiteral("Spring Gala ").repeated(1365) + QString(32767 - 12 * 1365, u'x');
    const bool booth = state.range(0) != 0;
    TableCardView card(name, booth ? TableCardView::kBoothLabel : QStringLiteral("Table 7"),
                       QUrl(QStringLiteral("https://api.example.com/j/K7Q2-BENCH/7")), QStringLiteral("nova"));
    QImage image(TableCardView::kWidth * 2, TableCardView::kHeight * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&image);
        card.paint(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintCardWithLongName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fonts, icons and the portrait catalogue load once per run, not per sheet.
    {
        TableCardsView warmUp(QUrl(QStringLiteral("https://api.example.com")), perTableEvent(), QStringLiteral("nova"),
                              kTables);
        warmUp.resize(900, 700);
        QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
        warmUp.render(&frame);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
