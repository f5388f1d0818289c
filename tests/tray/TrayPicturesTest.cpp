// The program's pictures from the resource file: every name at every size, 16 colours, all
// different, with the motifs the tray relies on to tell the states apart.
#include "TarvexResources.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

const QStringList TrayNames = {"MBOX0", "MBOX1", "MBOX2", "MBOX3", "MBOX4", "MBOX5", "MBOX6",
                               "MBOX7", "MBOX8", "MBOX9", "MBOX99", "MBOX0E", "MBOX0W"};
const std::vector<int> TraySizes = {16, 22, 24, 32};

const QRgb Vga[16] = {0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080,
                      0xff008080, 0xffc0c0c0, 0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00,
                      0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};

struct Expected
{
  QString name;
  std::vector<int> sizes;
};

std::vector<Expected> AllPictures()
{
  std::vector<Expected> all;
  for (const QString& name : TrayNames) all.push_back({name, TraySizes});
  all.push_back({"MAINICON", {16, 22, 24, 32, 48}});
  all.push_back({"ENVELOPE", {16}});
  return all;
}

QImage Load(const QString& name, int size)
{
  return QImage(QStringLiteral(":/icons/%1/%2.png").arg(name).arg(size)).convertToFormat(QImage::Format_ARGB32);
}

TEST(TrayPictures, EveryPictureLoadsByNameAtEverySizeInSixteenColours)
{
  QStringList names;
  for (const Expected& e : AllPictures()) {
    SCOPED_TRACE(e.name.toStdString());
    names << e.name;
    const QIcon icon = TarvexIcon(e.name);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(TarvexIconFiles(e.name).size(), static_cast<qsizetype>(e.sizes.size()));
    for (int size : e.sizes) {
      SCOPED_TRACE(size);
      EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
      // The icon hands out the picture drawn at that size, pixel for pixel, not a scaling.
      const QImage drawn = Load(e.name, size);
      ASSERT_EQ(drawn.size(), QSize(size, size));
      EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32), drawn);
      int opaque = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const QRgb p = drawn.pixel(x, y);
          if (qAlpha(p) == 0) continue;
          ++opaque;
          EXPECT_TRUE(std::find(std::begin(Vga), std::end(Vga), p) != std::end(Vga))
              << "pixel " << x << "," << y << " is #" << std::hex << p;
        }
      EXPECT_GT(opaque, size * size / 4);
    }
  }
  names.sort();
  QStringList listed = TarvexIconNames();
  listed.sort();
  EXPECT_EQ(listed, names);
}

TEST(TrayPictures, AllPicturesDifferFromEachOtherAtEachSize)
{
  for (int size : TraySizes) {
    std::map<QString, QImage> seen;
    for (const Expected& e : AllPictures()) {
      if (std::find(e.sizes.begin(), e.sizes.end(), size) == e.sizes.end()) continue;
      const QImage image = Load(e.name, size);
      for (const auto& [other, otherImage] : seen)
        EXPECT_NE(image, otherImage) << e.name.toStdString() << " and " << other.toStdString() << " at " << size;
      seen[e.name] = image;
    }
  }
}

TEST(TrayPictures, BadgesAndFlagTellTheStatesApart)
{
  // What sits in the lower-left quarter: nothing white for MBOX0, a white badge for the others,
  // whose mark is red for the error and working states and black for the counts.
  for (int size : TraySizes) {
    for (const QString& name : TrayNames) {
      SCOPED_TRACE((name + " " + QString::number(size)).toStdString());
      const QImage image = Load(name, size);
      const int half = size / 2;
      int white = 0, red = 0, black = 0;
      for (int y = size - half + 1; y < size - 1; ++y)
        for (int x = 1; x < half - 1; ++x) {
          const QRgb p = image.pixel(x, y);
          white += p == 0xffffffff;
          red += p == 0xffff0000;
          black += p == 0xff000000;
        }
      int redFlag = 0;   // red in the upper half: the raised flag
      for (int y = 0; y < half; ++y)
        for (int x = half; x < size; ++x) redFlag += image.pixel(x, y) == 0xffff0000;
      if (name == "MBOX0") {
        EXPECT_EQ(white, 0);
        EXPECT_GT(redFlag, 0);
        continue;
      }
      EXPECT_EQ(redFlag, 0);
      EXPECT_GT(white, (half - 2) * (half - 2) / 3);
      const bool redMark = name == "MBOX0E" || name == "MBOX0W";
      EXPECT_EQ(red > 0, redMark);
      EXPECT_EQ(black > 0, !redMark);
    }
  }
}

TEST(TrayPictures, UnknownNamesGiveNoPicture)
{
  for (const QString name : {"", "MBOX10", "mbox0", "../icons/MBOX0", "MBOX0/16.png", ".", ".."}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(TarvexIcon(name).isNull());
    EXPECT_TRUE(TarvexIconFiles(name).isEmpty());
  }
}

} // namespace
