/*
 * A single StorageUtil holds the per-user INI preferences store. Its accessors read and write two
 * fixed keys: a compact JSON text for the sign-in record and a boolean marker. init must run
 * before any accessor, because m_prefs is null until then. Every write goes through sync, which
 * flushes to disk and then sets the file back to owner-only permissions.
 */
#include "common/utils/storage.h"

#include "Core/Log/LogAreas.h"
#include "common/entity/JsonReadError.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSettings>

namespace {
const QString profileKey = QStringLiteral("user_profile");
const QString openedKey = QStringLiteral("device_already_open");
}  // namespace

StorageUtil::StorageUtil() = default;
StorageUtil::~StorageUtil() = default;

StorageUtil& StorageUtil::instance() {
    // Never deleted, so the store stays valid until the process exits.
    static StorageUtil* storage = new StorageUtil;
    return *storage;
}

QCoro::Task<> StorageUtil::init() {
    m_prefs = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                          QStringLiteral("tarvio"), QStringLiteral("tarvio"));
    restrictToOwner(m_prefs->fileName());
    qCDebug(lcApp) << "StorageUtil init success";
    co_return;
}

void StorageUtil::restrictToOwner(const QString& path) {
    // The record holds the sign-in token: only the user may read or write the file. It is made
    // before the first write, since the store's later writes keep an existing file's mode.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Makes an empty file only when none exists, so the permissions can be set before QSettings
    // first writes any content.
    if (!file.exists() && file.open(QIODevice::WriteOnly)) file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool StorageUtil::sync() {
    m_prefs->sync();
    restrictToOwner(m_prefs->fileName());
    // The result reflects the flush just made: false when QSettings could not write or read the
    // file.
    return m_prefs->status() == QSettings::NoError;
}

QCoro::Task<bool> StorageUtil::SetJson(const QJsonObject& json) {
    m_prefs->setValue(profileKey,
                      QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    co_return sync();
}

std::optional<QJsonObject> StorageUtil::GetJson() const {
    const QString text = m_prefs->value(profileKey).toString();
    // An empty string is treated the same as a missing key.
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonReadError("user_profile: " + error.errorString().toStdString());
    if (!document.isObject()) throw JsonReadError("user_profile: not an object");
    return document.object();
}

void StorageUtil::SetBool() {
    // Writes false, so from then on GetBool gives false instead of none.
    m_prefs->setValue(openedKey, false);
    sync();
}

std::optional<bool> StorageUtil::GetBool() const {
    const QVariant value = m_prefs->value(openedKey);
    // None only while the key has never been written.
    if (!value.isValid()) return std::nullopt;
    return value.toBool();
}
