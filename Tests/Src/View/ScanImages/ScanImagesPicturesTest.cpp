// What the similar-image views draw of each picture: phone photos upright in
// their own shape, and pictures nested deeper than a whole path with their
// own thumbnails, in the grid, the list and the engine's thumbnails alike.
#include "ScanImagesScreenSupport.h"

#include "DeepTree.h"
#include "Model/ScanImagesGroupItem.h"
#include "TurnedPictures.h"
#include "View/ScanImagesViewController/DupImagePreview.h"
#include "View/ScanImagesViewController/DupImagePreviewView.h"
#include "View/ScanImagesViewController/ImageGridView.h"
#include "View/ScanImagesViewController/ImageThumbnailLoader.h"
#include "View/ScanImagesViewController/ImagesScanResultViewController.h"
#include "View/ScanImagesViewController/ScanImagesCellPainting.h"
#include "View/ScanImagesViewController/ScanImagesCollectionItem.h"
#include "View/ScanImagesViewController/ScanImagesCollectionViewController.h"
#include "View/ScanImagesViewController/ScanImagesModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>

#include <climits>

namespace {

// The thumbnail a grid or list cell draws of `item` at `points`, once the
// decode it asks for has landed.
QImage drawnThumbnail(const ScanImagesItem& item, const QSizeF& points)
{
    static const int owner = 0;
    ScanImagesCellPainting::thumbnailFor(item, points, 1.0, &owner);
    EXPECT_TRUE(ImageThumbnailLoader::shared().waitForIdle(20000));
    return ScanImagesCellPainting::thumbnailFor(item, points, 1.0, &owner);
}

// Portrait: three wide for four high, within a pixel of rounding.
bool portraitThreeByFour(const QSizeF& size)
{
    return size.height() > 0 && std::abs(size.width() / size.height() - 0.75) < 1.5 / size.height();
}

}  // namespace

class ScanImagesPicturesTest : public ScanImagesScreenTest {
protected:
    // The one group the scan found, with `count` images.
    QList<ScanImagesItemPtr> theGroup(int count)
    {
        const auto groups = screen->imageResultViewCtr()->dupImagesArray();
        EXPECT_EQ(groups.size(), 1);
        if (groups.size() != 1) {
            return {};
        }
        const QList<ScanImagesItemPtr> items = groups.first()->dupImageItems();
        EXPECT_EQ(items.size(), count);
        return items;
    }
};

// One portrait photo stored with each of the seven orientation tags that
// turn or mirror it: the engine's thumbnail, the cells' thumbnails, the
// magnifier's preview and the pixel size all show it upright, taller than
// wide.
TEST_F(ScanImagesPicturesTest, EveryOrientationDrawsUprightInTheGridAndTheList)
{
    DupImagePreview::setDecoderForTesting(nullptr);
    const QSize upright(480, 640);
    const QString folder = scratch() + QStringLiteral("/phone");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int orientation = 2; orientation <= 8; ++orientation) {
        const QString name = folder + QStringLiteral("/photo%1.jpg").arg(orientation);
        ASSERT_TRUE(turned::writeTurnedJpeg(name, orientation, upright));
    }
    scan({folder});
    const QList<ScanImagesItemPtr> items = theGroup(7);
    for (const ScanImagesItemPtr& item : items) {
        SCOPED_TRACE(item->imageName().toStdString());
        EXPECT_EQ(item->dimension(), QStringLiteral("480 * 640"));
        const QImage engine = item->thumImage();
        EXPECT_TRUE(portraitThreeByFour(engine.deviceIndependentSize()));
        EXPECT_TRUE(turned::showsUpright(engine));
        // Larger than the engine's: decoded for the cell, as high as it.
        for (const QSizeF& cell : {QSizeF(140, 105), QSizeF(300, 300)}) {
            const QImage drawn = drawnThumbnail(*item, cell);
            EXPECT_EQ(drawn.height(), qRound(cell.height()));
            EXPECT_TRUE(portraitThreeByFour(drawn.size()));
            EXPECT_TRUE(turned::showsUpright(drawn));
        }
    }

    // The pointer comes to rest on each magnifier in turn.
    ScanImagesCollectionViewController* grid = screen->imageResultViewCtr()->scanImagesViewCtr();
    ImageGridView* view = grid->collectionView();
    DupImagePreview* preview = grid->preview();
    const auto pointTo = [&](const QPoint& at) {
        const QPointF global = view->viewport()->mapToGlobal(QPointF(at));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
    };
    qint64 before = 0;
    for (int row = 0; row < items.size(); ++row) {
        SCOPED_TRACE(items.at(row)->imageName().toStdString());
        const QModelIndex index = grid->model()->index(row, 0);
        view->scrollTo(index);
        const QRect cell = view->visualRect(index);
        const QRectF thumbnail =
            ScanImagesCollectionItem::thumbnailRect(items.at(row)->thumImage().deviceIndependentSize(), cell);
        pointTo(similar::thumbnailPoint(grid, row));
        pointTo(ScanImagesCollectionItem::loupeRect(thumbnail, cell).center().toPoint());
        ASSERT_TRUE(waitUntil([&] {
            return preview->previewView() && preview->previewView()->isVisible()
                && !preview->previewView()->image().isNull() && preview->previewView()->image().cacheKey() != before;
        }));
        const QImage shown = preview->previewView()->image();
        before = shown.cacheKey();
        EXPECT_TRUE(portraitThreeByFour(shown.size()));
        EXPECT_TRUE(turned::showsUpright(shown));
        pointTo(QPoint(1, 1));
    }
}

// Two copies of a picture in a folder nested deeper than a path the system
// takes whole: the scan finds them, and the views show their own
// thumbnails and size, not the stand-in cover.
TEST_F(ScanImagesPicturesTest, PicturesBelowThePathLimitShowTheirOwnThumbnails)
{
    const QString top = scratch() + QStringLiteral("/deep");
    ASSERT_TRUE(QDir().mkpath(top));
    const deeptree::Scoped tree(QFile::encodeName(top), 220);
    const int bottom = tree.bottom();
    ASSERT_GE(bottom, 0);
    ASSERT_GT(tree.path().size(), PATH_MAX);
    const QByteArray picture = turned::turnedJpeg(1, QSize(480, 640));
    ASSERT_TRUE(deeptree::writeAt(bottom, "first.jpg", picture));
    ASSERT_TRUE(deeptree::writeAt(bottom, "second.jpg", picture));

    scan({top});
    const QList<ScanImagesItemPtr> items = theGroup(2);
    for (const ScanImagesItemPtr& item : items) {
        SCOPED_TRACE(item->imageName().toStdString());
        ASSERT_GT(item->rawPath().size(), PATH_MAX);
        EXPECT_EQ(item->dimension(), QStringLiteral("480 * 640"));
        EXPECT_TRUE(turned::showsUpright(item->thumImage())) << "the engine's thumbnail is the stand-in cover";
        const QImage drawn = drawnThumbnail(*item, QSizeF(140, 105));
        EXPECT_TRUE(portraitThreeByFour(drawn.size()));
        EXPECT_TRUE(turned::showsUpright(drawn)) << "the cell's thumbnail is not the picture";
    }
}
