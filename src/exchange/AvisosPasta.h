#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

namespace lumaro {

// What the kernel tells of one folder (inotify): that something changed in it, and that a file
// was closed after being written or was moved in, which a writer does when it is done with it.
class AvisosPasta : public QObject
{
    Q_OBJECT
public:
    explicit AvisosPasta(QObject *pai = nullptr);
    ~AvisosPasta() override;

    // Watches the folder (again, after it was removed and made anew); false when it cannot.
    bool vigiar(const QString &pasta);
    bool vigiando() const { return m_vigia >= 0; }

signals:
    void mudou();
    void fechado(const QString &nome);

private:
    void ler();

    int m_fd = -1;
    int m_vigia = -1;
    std::unique_ptr<QSocketNotifier> m_aviso;
};

} // namespace lumaro
