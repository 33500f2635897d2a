#pragma once
// GameDouble: the arcade-plus variants with special rows. The board scrolls as in the arcade;
// every few added rows (an interval drawn anew after each special row) a special row is
// added instead of an ordinary one. Here the special row holds two dark tiles, both to be
// tapped in either order; the subclasses put their own special row in addTwoTileRow.
//
// Rows added during a boost run are all ordinary and are not counted.

#include "game/core/GameArcade.h"

class GameDouble : public GameArcade {
public:
    // The double variant: level 0, arcade kind 5, subMode 3.
    static GameDouble* create();

    // The arcade start, then a new interval and the row counter at 0.
    void startGame() override;
    // A special row when its turn has come (see addSpecialRowIfDue), else an ordinary row.
    void addRow() override;
    // Adds the special row of the class: here two dark tiles in distinct columns.
    virtual void addTwoTileRow();

    int getNextSpecialRow() const { return m_nextSpecialRow; }
    int getRowCounter() const { return m_rowCounter; }
    int getIntervalMin() const { return m_intervalMin; }
    int getIntervalMax() const { return m_intervalMax; }

protected:
    GameDouble() = default;
    // Arcade init with the level and kind, interval 5..15, subMode 3.
    bool initDouble(int level = 0, int arcadeKind = 5);
    // The bounds of the interval draw; subclasses with 15-29 rows use setInterval(15, 30).
    void setInterval(int min, int maxExclusive);
    // nextSpecialRow = min + below(max - min).
    void drawInterval();
    // Counts the row; when it is the special row's turn, resets the counter, draws the next
    // interval, calls addTwoTileRow(), adds 1 to rowsAdded and returns true. False during a
    // boost run or when the row is an ordinary one (nothing added then).
    bool addSpecialRowIfDue();
    // The y of the next row: the top row's y + tileHeight (half a tile on an empty board).
    float nextRowY() const;
    // A tile from the pool at ((column + 0.5) x tileWidth, y), tag = kind, coloured with
    // tileColor(kind), appended to the board. Null when no tile can be made.
    kite::KTSprite* placeRowTile(int column, float y, int kind);
    // A trap row: one tile in the column chooseDarkColumn() gives, coloured like a tile to tap
    // but of kind kTileTrap, and light tiles in the others. Returns the trap (null when no tile
    // could be made) for the class to decorate.
    kite::KTSprite* addTrapRow();
    // The holiday-start flag (set around the arcade start by the holiday variants).
    void setHolidayStart(bool on) { m_holidayStart = on; }

    int m_nextSpecialRow = 0;
    int m_rowCounter = 0;
    int m_intervalMin = 5;
    int m_intervalMax = 15;
};
