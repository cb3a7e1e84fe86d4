// A stand-in window that records the messages posted or sent to it.
#pragma once

#include "core/windowmessages.h"

#include <QObject>
#include <utility>
#include <vector>

namespace varno::testsupport {

class MessageRecorder : public QObject {
public:
    explicit MessageRecorder(int id) : id_(id) {}
    std::vector<int> codes;
    bool event(QEvent* e) override
    {
        if (auto* m = WindowMessage::match(e, id_)) {
            codes.push_back(m->code());
            return true;
        }
        return QObject::event(e);
    }

private:
    int id_;
};

}  // namespace varno::testsupport
