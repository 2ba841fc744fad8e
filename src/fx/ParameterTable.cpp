/*
 * Holds the nineteen parameter records in two arrays, one per class, and reaches them by status
 * word through the constant kInfo table. kInfo gives each status word its name, its class, its
 * position in the image's address table and its slot in its class's array. visit finds the record
 * whichever its class, so value, setValue, address and the address reader share one lambda each.
 * The constructor's creation order must agree with kInfo's slot column.
 */
#include "fx/ParameterTable.h"

#include "algorithms/ResourceLines.h"

namespace {

struct ParameterInfo {
    const char *name;
    bool assignable;
    int tableWord; // -1: none
    // The slot must match the constructor's order. "-1 Oct" is status word 2 but slot 1, because
    // the standard records are created Dry, -1 Oct, Sub Mix.
    int slot; // index in its class's array, which is in creation order
};

// By status word.
constexpr std::array<ParameterInfo, ParameterTable::kCount> kInfo { {
    { "Dry", false, 0, 0 },
    { "Sub Mix", false, 1, 2 },
    { "-1 Oct", false, 2, 1 },
    { "-2 Oct", false, 3, 3 },
    { "Wave", false, 4, 8 },
    { "Low Pass", false, 5, 4 },
    { "High Pass", false, 6, 5 },
    { "1st Harmonic", false, 7, 7 },
    { "Split", false, 8, 9 },
    // The image's word 9 is not "Range"'s address: it keeps 0x0000.
    { "Range", false, -1, 6 },
    { "Input Level", true, 12, 0 },
    { "1st Harmonic Pitch", true, 13, 1 },
    { "Wave Clip", true, 14, 2 },
    { "Dominant Notes Cut", true, 15, 3 },
    { "High Notes Cut", true, 16, 4 },
    { "Dry HPF", true, 17, 5 },
    { "Limit Range UP", true, 18, 6 },
    { "Noise Gate Status", true, 19, 7 },
    { "Noise Gate Threshold", true, 20, 8 },
} };

// Checks each character so that the error can name the exact four-character group that is not hex.
bool isAsciiHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// Valid status words run from 0 to 18; every static lookup below falls back to an empty or -1
// result outside that range.
bool validStatusWord(int statusWord)
{
    return statusWord >= 0 && statusWord < ParameterTable::kCount;
}

assignable_parameter makeAssignable(const char *name)
{
    // Every assignable record starts with 0xFFFF and false until the image's table gives it an
    // address.
    return assignable_parameter(QString::fromLatin1(name), 0xFFFF, false);
}

// Linear search by exact name; the first match wins, and nullptr means no record of this class has
// the name.
template <typename Record, std::size_t N>
Record *findByName(std::array<Record, N> &records, const QString &name)
{
    for (Record &record : records) {
        if (record.parameter_name == name)
            return &record;
    }
    return nullptr;
}

standard_parameter makeStandard(const char *name)
{
    return standard_parameter(QString::fromLatin1(name), 0x0000, 1);
}

} // namespace

// Slot k of each array is the k-th record created here, which is what kInfo's slot column points
// at.
ParameterTable::ParameterTable()
    : m_assignables { makeAssignable("Input Level"), makeAssignable("1st Harmonic Pitch"),
          makeAssignable("Wave Clip"), makeAssignable("Dominant Notes Cut"),
          makeAssignable("High Notes Cut"), makeAssignable("Dry HPF"),
          makeAssignable("Limit Range UP"), makeAssignable("Noise Gate Status"),
          makeAssignable("Noise Gate Threshold") },
      m_standards { makeStandard("Dry"), makeStandard("-1 Oct"), makeStandard("Sub Mix"),
          makeStandard("-2 Oct"), makeStandard("Low Pass"), makeStandard("High Pass"),
          makeStandard("Range"), makeStandard("1st Harmonic"), makeStandard("Wave"),
          makeStandard("Split") }
{
}

QString ParameterTable::nameOf(int statusWord)
{
    return validStatusWord(statusWord) ? QString::fromLatin1(kInfo[statusWord].name) : QString();
}

bool ParameterTable::isAssignable(int statusWord)
{
    return validStatusWord(statusWord) && kInfo[statusWord].assignable;
}

int ParameterTable::tableWordOf(int statusWord)
{
    return validStatusWord(statusWord) ? kInfo[statusWord].tableWord : -1;
}

int ParameterTable::statusWordOf(const QString &name)
{
    for (int k = 0; k < kCount; ++k) {
        // Exact, case-sensitive comparison of the name against each of the 19 names in status word
        // order.
        if (name == QLatin1String(kInfo[k].name))
            return k;
    }
    return -1;
}

standard_parameter *ParameterTable::standard(int statusWord)
{
    // Returns nullptr for an assignable status word, so asking standard() and then assignable()
    // covers every valid word.
    if (!validStatusWord(statusWord) || kInfo[statusWord].assignable)
        return nullptr;
    return &m_standards[kInfo[statusWord].slot];
}

assignable_parameter *ParameterTable::assignable(int statusWord)
{
    if (!validStatusWord(statusWord) || !kInfo[statusWord].assignable)
        return nullptr;
    return &m_assignables[kInfo[statusWord].slot];
}

const standard_parameter *ParameterTable::standard(int statusWord) const
{
    // The const overloads reuse the non-const lookup and return its result as a const pointer.
    return const_cast<ParameterTable *>(this)->standard(statusWord);
}

const assignable_parameter *ParameterTable::assignable(int statusWord) const
{
    return const_cast<ParameterTable *>(this)->assignable(statusWord);
}

standard_parameter *ParameterTable::standard(const QString &name)
{
    return findByName(m_standards, name);
}

assignable_parameter *ParameterTable::assignable(const QString &name)
{
    return findByName(m_assignables, name);
}

// An invalid status word matches neither class, so visitRecord never runs: value() and address()
// then return 0 and setValue() changes nothing.
template <typename Visit> void ParameterTable::visit(int statusWord, Visit &&visitRecord) const
{
    // Both classes have value and address, but no common base: the records stay plain.
    auto *self = const_cast<ParameterTable *>(this);
    if (standard_parameter *record = self->standard(statusWord))
        visitRecord(*record);
    else if (assignable_parameter *record = self->assignable(statusWord))
        visitRecord(*record);
}

quint32 ParameterTable::value(int statusWord) const
{
    quint32 word = 0;
    visit(statusWord, [&word](auto &record) { word = record.value; });
    return word;
}

void ParameterTable::setValue(int statusWord, quint32 word)
{
    visit(statusWord, [word](auto &record) { record.value = word; });
}

quint16 ParameterTable::address(int statusWord) const
{
    quint16 address = 0;
    visit(statusWord, [&address](auto &record) { address = record.address; });
    return address;
}

bool ParameterTable::ReadParameterAddresses(const ResourceLines &lines, QString *problem)
{
    return ReadParameterAddresses(lines.line(0), problem);
}

bool ParameterTable::ReadParameterAddresses(const QString &imageLine, QString *problem)
{
    // kTableEndChars is 2 × (3 + 42) = 90, so an 89-character line fails with "89 of 90".
    if (imageLine.size() < kTableEndChars) {
        if (problem) {
            *problem = QStringLiteral("Algorithm image too short for its parameter address "
                                      "table: %1 of %2 characters")
                           .arg(imageLine.size())
                           .arg(kTableEndChars);
        }
        return false;
    }

    // Decode all words before storing any, so a bad table changes nothing.
    std::array<quint16, kTableWords> words {};
    for (int k = 0; k < kTableWords; ++k) {
        // The first 6 characters are the three length bytes. Word k fills characters 6+4k to 9+4k,
        // so word 20 ends at character 90.
        const qsizetype start = 6 + 4 * k;
        bool ok = true;
        for (qsizetype i = start; i < start + 4 && ok; ++i)
            ok = isAsciiHexDigit(imageLine.at(i));
        // Reports 1-based positions: a bad character in word 0 is reported as characters 7 to 10.
        if (!ok) {
            if (problem) {
                *problem = QStringLiteral("Algorithm image's parameter address table is not "
                                          "hexadecimal at characters %1 to %2: \"%3\"")
                               .arg(start + 1)
                               .arg(start + 4)
                               .arg(imageLine.mid(start, 4));
            }
            return false;
        }
        // The four digits are read most significant first, so "0A1B" becomes 0x0A1B.
        words[k] = quint16(imageLine.mid(start, 4).toUInt(nullptr, 16));
    }

    // This runs only after all 21 words are decoded and checked. Table words 9 to 11 are checked
    // here, but no record takes them.
    for (int statusWord = 0; statusWord < kCount; ++statusWord) {
        const int tableWord = kInfo[statusWord].tableWord;
        if (tableWord < 0)
            continue;
        visit(statusWord, [&words, tableWord](auto &record) { record.address = words[tableWord]; });
    }
    return true;
}
