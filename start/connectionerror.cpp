#include "start/connectionerror.h"

#include "platform/net/inet.h"
#include "platform/ui/msgbox.h"
#include "platform/runtimeerror.h"

#include <QPointer>

void showConnectionError()
{
    msgbox::MsgBox(QStringLiteral("Internet tidak tersambung!\r\n"
                                  "Silahkan melakukan koneksi ke Internet terlebih dahulu"),
                   msgbox::Icon::Critical, QStringLiteral("Internetr Bermasalah!"));
}

bool tellConnectionFailure(const RuntimeError& failure)
{
    if (failure.number != Inet::ConnectFailed)
        return false;
    showConnectionError();
    return true;
}

namespace {

// Hears the requests of one tell out: the message at the first that ends
// out of reach, nothing more after it. It goes with the first control (and
// its window), or once every request has ended.
class ReachTeller : public QObject {
public:
    explicit ReachTeller(QObject* owner) : QObject(owner) {}

    void watch(Inet* control)
    {
        ++m_running;
        connect(control, &Inet::StateChanged, this, [this, control](int state) {
            if (state != Inet::icResponseCompleted && state != Inet::icError)
                return;
            disconnect(control, nullptr, this, nullptr);
            if (state == Inet::icError && control->responseCode() == Inet::ConnectFailed && !m_told) {
                m_told = true;
                const QPointer<ReachTeller> self(this);
                showConnectionError();
                if (!self)
                    return;
            }
            if (--m_running == 0)
                deleteLater();
        });
    }

    bool idle() const { return m_running == 0; }

private:
    int m_running = 0;
    bool m_told = false;
};

} // namespace

void tellConnectionFailureOf(std::initializer_list<Inet*> controls)
{
    auto* teller = new ReachTeller(*controls.begin());
    for (Inet* control : controls) {
        if (control->stillExecuting())
            teller->watch(control);
    }
    if (teller->idle())
        delete teller;
}
