#pragma once
// Cell names, cell states and marks shared by both match windows.
#include <QString>
#include <array>

// Column letter then row digit; this is also the order every cell loop uses.
inline constexpr std::array<const char*, 9> kCellNames = {"A1", "A2", "A3", "B1", "B2",
                                                          "B3", "C1", "C2", "C3"};

inline QString cellName(int cell) { return QString::fromLatin1(kCellNames[cell]); }

// Index of a cell name, or -1.
int cellIndex(const QString& name);

// The two marks and the roles that own them.
inline const QString kMarkO = QStringLiteral("O");
inline const QString kMarkX = QStringLiteral("X");

enum class Role { Host, Join };

inline QString ownMark(Role role) { return role == Role::Host ? kMarkO : kMarkX; }
inline QString opponentMark(Role role) { return role == Role::Host ? kMarkX : kMarkO; }

// A scored mark: the mark followed by "2".
inline QString scoredMark(const QString& mark) { return mark + QLatin1Char('2'); }
