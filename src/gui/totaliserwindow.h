// The totaliser window.
#pragma once

#include <QWidget>

namespace varno {

class Tttotalokno : public QWidget {
    Q_OBJECT
public:
    explicit Tttotalokno(QWidget* parent = nullptr);
    ~Tttotalokno() override;
};

extern Tttotalokno* ttotalokno;

}  // namespace varno
