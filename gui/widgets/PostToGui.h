#pragma once

// The one way a worker hands a result back: postToGui(guard, fn) runs fn on the GUI thread,
// by a queued call, only while guard's object still lives. The guard is taken on the GUI
// thread when the work starts (a QPointer made on a worker could see an object half-gone).

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace tessamir {

// From any thread. fn runs after the events already queued; it may be move-only.
template <class Object, class Fn>
void postToGui(const QPointer<Object>& guard, Fn&& fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, fn = std::forward<Fn>(fn)]() mutable {
            if (guard) fn();
        },
        Qt::QueuedConnection);
}

}  // namespace tessamir
