#include "Domain/SettingsFile.h"
#include "Storage/CommandVault.h"
#include "Storage/MemorySecretStore.h"

#include "StorageTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

#include <cmath>
#include <limits>

using namespace sendra;
using namespace std::chrono_literals;

namespace {

unsigned modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

const QString orrinth = QStringLiteral("app.calvenor.orrinth.command");
const QString brimvale = QStringLiteral("app.calvenor.brimvalesendra.command");

MediaNode episodeNode()
{
    MediaNode node;
    node.id = QStringLiteral("9");
    node.title = QStringLiteral("Serie, con comas");
    node.groupID = QStringLiteral("3");
    node.groupName = QStringLiteral("Drama");
    node.fileSuffix = QStringLiteral("mkv");
    node.kind = SignalKind::episodic;
    return node;
}

SourceDraft panelDraft(const QString& password)
{
    SourceDraft draft;
    draft.server = QStringLiteral("http://panel.example:8080");
    draft.user = QStringLiteral("ana");
    draft.password = password;
    return draft;
}

CommandVault::PrivateAccessGrant grant(const QString& username, const QDateTime& validatedAt)
{
    return {QStringLiteral("brand"), QStringLiteral("id"), username, QStringLiteral("http://panel.example:8080"),
            validatedAt};
}

class VaultTest : public StorageTest {
protected:
    std::unique_ptr<CommandVault> open(const QString& storageNamespace = orrinth)
    {
        auto vault = std::make_unique<CommandVault>(storageNamespace, settingsFile(), secrets);
        await(vault->load());
        return vault;
    }

    void writeRaw(const QString& key, const QVariant& value)
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
        raw.setValue(key, value);
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST_F(VaultTest, FreshInstallHoldsNothingAndWritesNothing)
{
    auto vault = open();
    EXPECT_FALSE(vault->parentalEnabled());
    EXPECT_FALSE(vault->validatePIN(QString()));
    EXPECT_FALSE(vault->validatePIN(QStringLiteral("0000")));
    EXPECT_FALSE(vault->activeProfileID());
    EXPECT_FALSE(vault->source());
    EXPECT_FALSE(vault->decode<QList<ViewerIdentity>>(QStringLiteral("profiles")));
    EXPECT_TRUE(vault->privateAccessGrants(QDateTime::currentDateTimeUtc()).isEmpty());
    await(vault->settled());
    EXPECT_TRUE(secrets->items().isEmpty());
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

TEST_F(VaultTest, EverythingSurvivesARestart)
{
    const QUuid ana = QUuid::createUuid();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ResumeMarker marker{QStringLiteral("series:9"), episodeNode(), 0.5, now, 3};
    ResumeMarker broken{QStringLiteral("movies:1"), episodeNode(), std::numeric_limits<double>::quiet_NaN(), now,
                        std::nullopt};
    {
        auto vault = open();
        EXPECT_TRUE(vault->setParentalEnabled(true));
        EXPECT_TRUE(vault->setPIN(QStringLiteral("1234")));
        EXPECT_TRUE(vault->setActiveProfileID(ana));
        EXPECT_TRUE(vault->encode(QList<ViewerIdentity>{{ana, QStringLiteral("Ana"), QStringLiteral("star")}},
                                  QStringLiteral("profiles")));
        EXPECT_TRUE(vault->encode(QStringList{QStringLiteral("tv:1"), QStringLiteral("movies:a,b")},
                                  QStringLiteral("favorites.") + uuidText(ana)));
        EXPECT_TRUE(vault->encode(QList<ResumeMarker>{marker, broken}, QStringLiteral("resume.") + uuidText(ana)));
        vault->upsertKeychainData(encodeRecord(panelDraft(QStringLiteral("p+ss word"))), CommandVault::sourceAccount);
        vault->upsertKeychainData(encodeList(QList{grant(QStringLiteral("ana"), now)}), CommandVault::grantsAccount);
        await(vault->settled());
    }

    auto vault = open();
    EXPECT_TRUE(vault->parentalEnabled());
    EXPECT_TRUE(vault->validatePIN(QStringLiteral("1234")));
    EXPECT_EQ(vault->activeProfileID(), ana);
    const auto identities = vault->decode<QList<ViewerIdentity>>(QStringLiteral("profiles"));
    ASSERT_TRUE(identities);
    EXPECT_EQ(*identities, (QList<ViewerIdentity>{{ana, QStringLiteral("Ana"), QStringLiteral("star")}}));
    EXPECT_EQ(vault->decode<QStringList>(QStringLiteral("favorites.") + uuidText(ana)),
              (QStringList{QStringLiteral("tv:1"), QStringLiteral("movies:a,b")}));
    const auto markers = vault->decode<QList<ResumeMarker>>(QStringLiteral("resume.") + uuidText(ana));
    ASSERT_TRUE(markers);
    ASSERT_EQ(markers->size(), 2);
    EXPECT_EQ(markers->at(0).node, episodeNode());
    EXPECT_EQ(markers->at(0).episodeIndex, 3);
    EXPECT_EQ(markers->at(1).fraction, 0.0);
    EXPECT_FALSE(markers->at(1).episodeIndex);
    EXPECT_EQ(vault->source(), panelDraft(QStringLiteral("p+ss word")));
    EXPECT_EQ(vault->privateAccessGrants(now.addSecs(60)).size(), 1);

    // The lists are readable UTF-8 JSON text in the file, not binary blobs.
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    EXPECT_TRUE(contents.contains("Serie, con comas")) << contents.constData();
    EXPECT_FALSE(contents.contains("@ByteArray"));
    EXPECT_TRUE(contents.contains(orrinth.toUtf8() + ".favorites." + uuidText(ana).toUtf8()));

    EXPECT_TRUE(vault->setActiveProfileID(std::nullopt));
    EXPECT_FALSE(open()->activeProfileID());
    EXPECT_FALSE(QSettings(settingsFile(), QSettings::IniFormat).contains(orrinth + QStringLiteral(".active-profile")));
}

TEST_F(VaultTest, ARecordDamagedOnDiskCostsOnlyItselfThroughAWriteAndARestart)
{
    const QUuid ana = QUuid::createUuid();
    const QString resumeName = QStringLiteral("resume.") + uuidText(ana);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const auto marker = [&](int number) {
        MediaNode node = episodeNode();
        node.id = QString::number(number);
        node.title = QStringLiteral("Capitulo %1, {parte} [uno]").arg(number);
        return ResumeMarker{QStringLiteral("series:%1").arg(number), node, 0.1 * number, now, number};
    };
    QList<ResumeMarker> markers;
    for (int number = 1; number <= 5; ++number)
        markers.append(marker(number));
    QList<ViewerIdentity> identities;
    for (const char* name : {"Ana", "Bea", "Cai", "Dan"})
        identities.append({QUuid::createUuid(), QString::fromLatin1(name), QStringLiteral("star")});
    const auto ids = [](const auto& records) {
        QStringList ids;
        for (const auto& record : records) {
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, ResumeMarker>)
                ids.append(record.id);
            else
                ids.append(record.name);
        }
        return ids;
    };

    // The second marker lost the quote that closes its title, the second identity its closing brace.
    QByteArray resumeText = encodeList(markers);
    const QByteArray title = "\"Capitulo 2, {parte} [uno]\"";
    ASSERT_TRUE(resumeText.contains(title));
    resumeText.replace(title, title.chopped(1));
    QByteArray profilesText = encodeList(identities);
    const QByteArray bea = "\"name\":\"Bea\"}";
    ASSERT_TRUE(profilesText.contains(bea));
    profilesText.replace(bea, bea.chopped(1));
    writeRaw(orrinth + QStringLiteral(".") + resumeName, QString::fromUtf8(resumeText));
    writeRaw(orrinth + QStringLiteral(".profiles"), QString::fromUtf8(profilesText));

    {
        auto vault = open();
        std::optional<QList<ResumeMarker>> read = vault->decode<QList<ResumeMarker>>(resumeName);
        ASSERT_TRUE(read);
        EXPECT_EQ(ids(*read), (QStringList{"series:1", "series:3", "series:4", "series:5"}));
        read->prepend(marker(6));
        EXPECT_TRUE(vault->encode(*read, resumeName));
        std::optional<QList<ViewerIdentity>> people = vault->decode<QList<ViewerIdentity>>(QStringLiteral("profiles"));
        ASSERT_TRUE(people);
        EXPECT_EQ(ids(*people), (QStringList{"Ana", "Cai", "Dan"}));
        people->append({QUuid::createUuid(), QStringLiteral("Eva"), QStringLiteral("star")});
        EXPECT_TRUE(vault->encode(*people, QStringLiteral("profiles")));
    }

    // After the write and a restart every intact record is there once, and nothing of the damaged ones was
    // written back.
    auto vault = open();
    EXPECT_EQ(ids(vault->decode<QList<ResumeMarker>>(resumeName).value_or(QList<ResumeMarker>{})),
              (QStringList{"series:6", "series:1", "series:3", "series:4", "series:5"}));
    EXPECT_EQ(ids(vault->decode<QList<ViewerIdentity>>(QStringLiteral("profiles")).value_or(QList<ViewerIdentity>{})),
              (QStringList{"Ana", "Cai", "Dan", "Eva"}));
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    EXPECT_FALSE(contents.contains("Capitulo 2")) << contents.constData();
    EXPECT_FALSE(contents.contains("Bea")) << contents.constData();
}

TEST_F(VaultTest, PinDigestIsBoundToTheProduct)
{
    auto first = open(orrinth);
    first->setPIN(QStringLiteral("1234"));
    auto second = open(brimvale);
    second->setPIN(QStringLiteral("1234"));

    QSettings raw(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(orrinth + QStringLiteral(".parental-pin")).toString(),
              QStringLiteral("aP7LEAephnrHH7WdQyGQd69YaTrPULLt1Vc4bT1hwG0="));
    EXPECT_EQ(raw.value(brimvale + QStringLiteral(".parental-pin")).toString(),
              QStringLiteral("hVYYPxzYh67WTpeSqvHbMfJHJeEVrteDQbgj2Em2uLA="));
    EXPECT_TRUE(first->validatePIN(QStringLiteral("1234")));
    EXPECT_FALSE(first->validatePIN(QStringLiteral("1234 ")));
    EXPECT_FALSE(first->validatePIN(QStringLiteral("4321")));
}

TEST_F(VaultTest, ProductsNeverReadEachOthersSettings)
{
    const QUuid id = QUuid::createUuid();
    auto orrinthVault = open(orrinth);
    auto brimvaleVault = open(brimvale);
    orrinthVault->setParentalEnabled(true);
    orrinthVault->setActiveProfileID(id);
    orrinthVault->encode(QStringList{QStringLiteral("tv:1")}, QStringLiteral("favorites.X"));
    brimvaleVault->encode(QStringList{QStringLiteral("tv:2")}, QStringLiteral("favorites.X"));

    EXPECT_FALSE(brimvaleVault->parentalEnabled());
    EXPECT_FALSE(brimvaleVault->activeProfileID());
    EXPECT_EQ(brimvaleVault->decode<QStringList>(QStringLiteral("favorites.X")), QStringList{QStringLiteral("tv:2")});
    EXPECT_EQ(orrinthVault->decode<QStringList>(QStringLiteral("favorites.X")), QStringList{QStringLiteral("tv:1")});
    EXPECT_EQ(open(orrinth)->activeProfileID(), id);
}

TEST_F(VaultTest, UnreadableValuesCountAsNothingAndStayStored)
{
    const QString profiles = orrinth + QStringLiteral(".profiles");
    const QString badIdentity = QStringLiteral(R"([{"id":"not-a-uuid","name":"Ana","glyph":"star"}])");
    writeRaw(orrinth + QStringLiteral(".parental-enabled"), QStringLiteral("banana"));
    writeRaw(orrinth + QStringLiteral(".active-profile"), QStringLiteral("not-a-uuid"));
    writeRaw(profiles, badIdentity);
    writeRaw(orrinth + QStringLiteral(".favorites.X"), QStringLiteral(R"(["tv:1", 2])"));
    writeRaw(orrinth + QStringLiteral(".resume.X"), QStringLiteral("{not json"));

    auto vault = open();
    EXPECT_FALSE(vault->parentalEnabled());
    EXPECT_FALSE(vault->activeProfileID());
    // Lists are read record by record: the unreadable ones are left out, the readable ones kept.
    EXPECT_EQ(vault->decode<QList<ViewerIdentity>>(QStringLiteral("profiles")), QList<ViewerIdentity>{});
    EXPECT_EQ(vault->decode<QStringList>(QStringLiteral("favorites.X")), QStringList{QStringLiteral("tv:1")});
    EXPECT_FALSE(vault->decode<QList<ResumeMarker>>(QStringLiteral("resume.X")));
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value(profiles).toString(), badIdentity);

    // A saved form without "playlist", and keyring items that are not JSON at all.
    QJsonObject draft = toJson(panelDraft(QStringLiteral("x")));
    draft.remove(QStringLiteral("playlist"));
    vault->upsertKeychainData(QJsonDocument(draft).toJson(), CommandVault::sourceAccount);
    vault->upsertKeychainData("\xff\xfe not json", CommandVault::grantsAccount);
    await(vault->settled());
    auto reopened = open();
    EXPECT_FALSE(reopened->source());
    EXPECT_TRUE(reopened->privateAccessGrants(QDateTime::currentDateTimeUtc()).isEmpty());
    await(reopened->settled());
    EXPECT_EQ(secrets->items().value(CommandVault::grantsAccount), QByteArray("\xff\xfe not json"));
}

TEST_F(VaultTest, GrantsExpireAtTwentyDaysAndPruningRewritesTheList)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const auto kept = grant(QStringLiteral("kept"), now.addSecs(-1'727'999));
    const auto fresh = grant(QStringLiteral("fresh"), now);
    const QList<CommandVault::PrivateAccessGrant> stored{
        grant(QStringLiteral("expired"), now.addSecs(-1'728'000)), kept,
        grant(QStringLiteral("future"), now.addSecs(1)), fresh};

    auto vault = open();
    vault->upsertKeychainData(encodeList(stored), CommandVault::grantsAccount);
    EXPECT_EQ(vault->privateAccessGrants(now), (QList{kept, fresh}));
    await(vault->settled());
    EXPECT_EQ(decodeList<CommandVault::PrivateAccessGrant>(secrets->items().value(CommandVault::grantsAccount)),
              (QList{kept, fresh}));

    // Nothing dropped: nothing written, so the stored bytes keep their own spacing. A grant that does not read
    // costs only itself.
    const QByteArray spaced = "  [" + encodeRecord(kept) + ", {\"brand\": 1},\n" + encodeRecord(fresh) + "]  ";
    vault->upsertKeychainData(spaced, CommandVault::grantsAccount);
    EXPECT_EQ(vault->privateAccessGrants(now), (QList{kept, fresh}));
    await(vault->settled());
    EXPECT_EQ(secrets->items().value(CommandVault::grantsAccount), spaced);

    EXPECT_TRUE(vault->privateAccessGrants(now.addDays(30)).isEmpty());
    await(vault->settled());
    EXPECT_EQ(secrets->items().value(CommandVault::grantsAccount), QByteArray("[]"));
    EXPECT_TRUE(open()->privateAccessGrants(now).isEmpty());
}

TEST_F(VaultTest, KeyringWritesLandInTheOrderMade)
{
    auto vault = open();
    // The save answers late and the unlink early: out of order, the old source would come back.
    secrets->setDelay(60ms);
    vault->upsertKeychainData(encodeRecord(panelDraft(QStringLiteral("old"))), CommandVault::sourceAccount);
    secrets->setDelay(0ms);
    vault->clearSource();
    EXPECT_FALSE(vault->source());
    await(vault->settled());
    EXPECT_FALSE(secrets->items().contains(CommandVault::sourceAccount));

    secrets->setDelay(60ms);
    vault->clearSource();
    secrets->setDelay(0ms);
    const SecretStatus saved =
        await(vault->upsertKeychainData(encodeRecord(panelDraft(QStringLiteral("new"))), CommandVault::sourceAccount));
    EXPECT_EQ(saved, SecretStatus::ok);
    EXPECT_EQ(open()->source(), panelDraft(QStringLiteral("new")));
}

TEST_F(VaultTest, AFailedSaveIsReportedAndKeepsWhatWasStored)
{
    auto vault = open();
    await(vault->upsertKeychainData(encodeRecord(panelDraft(QStringLiteral("old"))), CommandVault::sourceAccount));
    secrets->setFailure(SecretStatus::denied);
    EXPECT_EQ(await(vault->upsertKeychainData(encodeRecord(panelDraft(QStringLiteral("new"))),
                                              CommandVault::sourceAccount)),
              SecretStatus::denied);
    EXPECT_EQ(await(vault->clearSource()), SecretStatus::denied);
    secrets->setFailure(std::nullopt);
    EXPECT_EQ(open()->source(), panelDraft(QStringLiteral("old")));
}

TEST_F(VaultTest, AWriteMadeWhileLoadingWinsOverTheLoad)
{
    await(open()->upsertKeychainData(encodeRecord(panelDraft(QStringLiteral("old"))), CommandVault::sourceAccount));
    secrets->setDelay(40ms);
    CommandVault vault(orrinth, settingsFile(), secrets);
    auto loading = vault.load();
    EXPECT_FALSE(vault.isLoaded());
    EXPECT_FALSE(vault.source());
    vault.clearSource();
    await(loading);
    EXPECT_TRUE(vault.isLoaded());
    EXPECT_FALSE(vault.source());
    await(vault.settled());
    EXPECT_TRUE(secrets->items().isEmpty());
}

TEST_F(VaultTest, AHungKeyringNeverHoldsTheStartUpRead)
{
    await(open()->upsertKeychainData(encodeRecord(panelDraft(QStringLiteral("kept"))), CommandVault::sourceAccount));
    secrets->setDelay(std::chrono::hours(1)); // it never answers
    CommandVault vault(orrinth, settingsFile(), secrets, nullptr, 100ms);
    await(vault.load(300ms));
    EXPECT_TRUE(vault.isLoaded());
    EXPECT_FALSE(vault.source());
    EXPECT_TRUE(vault.privateAccessGrants(QDateTime::currentDateTimeUtc()).isEmpty());
    // What the keyring holds is untouched, and a keyring that answers again is read as before.
    secrets->setDelay(0ms);
    EXPECT_EQ(open()->source(), panelDraft(QStringLiteral("kept")));
}

TEST_F(VaultTest, SettingsFileAndItsFolderAreOwnerOnly)
{
    constexpr auto folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr auto fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Resume points of playlist entries carry the playlist's address, credentials and all.
    const QString secretAddress = QStringLiteral("http://ana:s3cret@lists.example/get.php");

    // Made by a first write, under the process umask.
    const QString fresh = path(QStringLiteral("new/Sendra/sendra.ini"));
    {
        CommandVault vault(orrinth, fresh, secrets);
        EXPECT_TRUE(vault.encode(QStringList{secretAddress}, QStringLiteral("favorites.X")));
    }
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(modeOf(path(QStringLiteral("new/Sendra"))), 0700u);

    // Left readable by everyone (and its folder too) before: closed on opening, and still after Qt replaced it.
    const QString existing = defaultSettingsFilePath();
    const QString existingFolder = QFileInfo(existing).absolutePath();
    ASSERT_TRUE(QDir().mkpath(existingFolder));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n");
    }
    const auto everyone = fileMode | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(existing, everyone));
    ASSERT_TRUE(QFile::setPermissions(existingFolder, folderMode | QFileDevice::ReadOther | QFileDevice::ExeOther));
    CommandVault vault(orrinth, existing, secrets);
    EXPECT_EQ(modeOf(existing), 0600u);
    EXPECT_EQ(modeOf(existingFolder), 0700u);
    ASSERT_TRUE(QFile::setPermissions(existing, everyone));
    EXPECT_TRUE(vault.encode(QStringList{secretAddress}, QStringLiteral("favorites.X")));
    EXPECT_EQ(modeOf(existing), 0600u);
    EXPECT_EQ(vault.decode<QStringList>(QStringLiteral("favorites.X")), QStringList{secretAddress});
}

TEST_F(VaultTest, UnwritableSettingsFileIsReportedAndKeepsNothingHalfWritten)
{
    // A folder in place of the file: no write can reach the disk.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("blocked.ini")));
    CommandVault blocked(orrinth, path(QStringLiteral("blocked.ini")), secrets);
    EXPECT_FALSE(blocked.setParentalEnabled(true));
    EXPECT_FALSE(blocked.parentalEnabled());
    EXPECT_FALSE(blocked.setPIN(QStringLiteral("1234")));
    EXPECT_FALSE(blocked.validatePIN(QStringLiteral("1234")));
}

} // namespace
