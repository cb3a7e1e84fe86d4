// The totaliser window: the sums of the red, green and blue bytes of all
// strip pixels of the last frame, their grand total, and, while noise is
// subtracted, the noise floor of each channel. The frame pipeline computes
// the numbers; this window only shows them.
#pragma once

#include <QWidget>

class QLabel;

namespace varno {

class Tttotalokno : public QWidget {
    Q_OBJECT
public:
    static constexpr int designWidth = 141;
    // Tall enough for the noise floor labels while noise is subtracted; the
    // short window cuts them off below the grand total.
    static constexpr int heightWithNoise = 260;
    static constexpr int heightWithoutNoise = 161;

    explicit Tttotalokno(QWidget* parent = nullptr);
    ~Tttotalokno() override;

    QLabel* totredl = nullptr;
    QLabel* totgreenl = nullptr;
    QLabel* totbluel = nullptr;
    QLabel* totall = nullptr;
    QLabel* noiseredl = nullptr;
    QLabel* noisegreenl = nullptr;
    QLabel* noisebluel = nullptr;

    // The totals of the last frame, and its noise floor while noise is
    // subtracted (the floor labels otherwise keep their last text).
    void showTotals();
    // 260 high while noise is subtracted, else 161.
    void fitHeight();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
};

extern Tttotalokno* ttotalokno;

}  // namespace varno
