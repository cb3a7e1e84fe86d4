// The calibration window.
#pragma once

#include <QWidget>

namespace varno {

class Tcalokno : public QWidget {
    Q_OBJECT
public:
    explicit Tcalokno(QWidget* parent = nullptr);
};

extern Tcalokno* calokno;

}  // namespace varno
