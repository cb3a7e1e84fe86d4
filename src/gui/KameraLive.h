// The live video window.
#pragma once

#include <QWidget>

namespace varno {

class TkamLivef : public QWidget {
    Q_OBJECT
public:
    explicit TkamLivef(QWidget* parent = nullptr);
};

extern TkamLivef* kamLivef;

}  // namespace varno
