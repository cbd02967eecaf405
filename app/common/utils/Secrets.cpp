#include "common/utils/Secrets.h"

#include <QMutex>
#include <QStringList>

namespace {
QStringList& registry() {
    static QStringList list;
    return list;
}
QMutex& registryMutex() {
    static QMutex mutex;
    return mutex;
}
}  // namespace

void Secrets::add(const QString& secret) {
    if (secret.size() < 4) return;  // too short to mask without garbling ordinary text
    QMutexLocker lock(&registryMutex());
    if (!registry().contains(secret)) registry().append(secret);
}

QString Secrets::redact(QString text) {
    QMutexLocker lock(&registryMutex());
    for (const auto& secret : std::as_const(registry())) text.replace(secret, QStringLiteral("***"));
    return text;
}
