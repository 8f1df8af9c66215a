/*
 * Keeps a recipe's picture as JPEG 2000 data, scaled so its longer side is KRMaxImageSize. An
 * empty store stands for the shipped bowl picture, which is recognized by buffer identity so it is
 * never stored. Setting data, thumbnail or preview all goes through setData, which also updates
 * the recipe's hasImage and changedImage flags. The thumbnail, preview and JPEG export are derived
 * from the data, and the thumbnail is cached until the data changes or the object is inserted,
 * fetched or turned into a fault.
 */
#include "ImageMO.h"

#include "ImageCoding.h"
#include "ImageScaling.h"
#include "ImagingErrors.h"
#include "IsEmpty.h"
#include "Jpeg2000.h"
#include "Log.h"
#include "ProportionalScaling.h"
#include "UserDefaults.h"

#include <QFile>
#include <utility>

namespace
{

const QString dataKey = QStringLiteral("data");
const QString thumbnailKey = QStringLiteral("thumbnail");
const QString previewKey = QStringLiteral("preview");
const QString recipeKey = QStringLiteral("recipe");

// Used both for the stored JPEG 2000 data and for the JPEG export.
constexpr double compressionFactor = 0.8;
// Thumbnail side when the setting is missing or unusable.
constexpr double fallbackThumbnailSize = 128.0;

// The drawing of a bowl (":/bowl.png") as ImageCoding::jpeg2000Data makes it at the stored pictures'
// compression: made once and shipped, since encoding it took tens of milliseconds of every start.
QByteArray buildDefaultImageData()
{
    QFile file(QStringLiteral(":/bowl.jp2"));
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (data.isEmpty())
        Log::log(QStringLiteral("Unable to read the default picture"));
    return data;
}

// The default picture as its data decodes, shipped decoded (":/bowl-shown.png", the same pixels):
// every recipe without a picture of its own shows it.
const QImage& defaultImage()
{
    static const QImage image(QStringLiteral(":/bowl-shown.png"));
    return image;
}

// The data must have at least one byte past the signature; such data is stored as given, without
// decoding or scaling.
bool isJpeg2000Data(const QByteArray& data)
{
    static const QByteArray signature = Jpeg2000::jp2Signature();
    return data.size() > signature.size() && data.startsWith(signature);
}

QImage imageOfData(const QByteArray& data)
{
    // The default picture is recognized before decoding and is answered with the shipped decoded
    // image.
    if (data.isEmpty())
        return {};
    if (ImageMO::isDefaultImageData(data))
        return defaultImage();
    Error error;
    // A stored picture is shown at most at its kept size; a larger one costs only that to read.
    QImage image = ImageCoding::imageFromData(data, &error, int(KRMaxImageSize));
    if (image.isNull())
        Log::logf(QStringLiteral("Unable to read the recipe picture: %1"), error.localizedDescription);
    return image;
}

} // namespace

const QByteArray& ImageMO::defaultImageData()
{
    static const QByteArray data = buildDefaultImageData();
    return data;
}

// Compares by buffer, not by content: only copies that share defaultImageData()'s buffer count, so
// equal bytes read elsewhere are stored like any picture. If the bowl file could not be read, no
// value counts.
bool ImageMO::isDefaultImageData(const QVariant& value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return false;
    const QByteArray& shared = defaultImageData();
    const QByteArray bytes = value.toByteArray();
    return !shared.isEmpty() && bytes.size() == shared.size() && bytes.constData() == shared.constData();
}

QByteArray ImageMO::data() const
{
    const QByteArray stored = ManagedObject::valueForKey(dataKey).toByteArray();
    // An empty store reads as the default picture, so the result is empty only when that file
    // could not be read.
    return isEmpty(stored) ? defaultImageData() : stored;
}

bool ImageMO::isDefaultImage() const
{
    return isDefaultImageData(data());
}

bool ImageMO::setData(const QVariant& value, Error* error)
{
    // The cached thumbnail is dropped first, even when the conversion later fails.
    dropThumbnail();
    // Empty values and the default picture both clear the store and hasImage; changedImage is left
    // as it was.
    if (isEmpty(value) || isDefaultImageData(value)) {
        storeData({});
        setRecipeFlag(QStringLiteral("hasImage"), false);
        return true;
    }
    // When conversion fails, nothing is stored and neither flag changes.
    if (!setDataValue(value, error))
        return false;
    setRecipeFlag(QStringLiteral("hasImage"), true);
    setRecipeFlag(QStringLiteral("changedImage"), true);
    return true;
}

bool ImageMO::setDataValue(const QVariant& value, Error* error)
{
    // Applies the same clearing as setData, so this method on its own never stores the default
    // picture either.
    if (isEmpty(value) || isDefaultImageData(value)) {
        storeData({});
        setRecipeFlag(QStringLiteral("hasImage"), false);
        return true;
    }
    QByteArray converted;
    // An image is encoded. Bytes are kept if they are already JPEG 2000, and otherwise decoded and
    // re-encoded. Any other type fails with InvalidImage.
    if (value.typeId() == QMetaType::QImage)
        converted = storageData(value.value<QImage>(), error);
    else if (value.typeId() == QMetaType::QByteArray)
        converted = storageData(value.toByteArray(), error);
    else
        return ImagingErrors::fail(error, ImagingErrors::InvalidImage,
            QStringLiteral("A recipe picture must be picture data or an image, not %1.")
                .arg(QString::fromLatin1(value.typeName())));
    // An empty result means decoding, scaling or encoding failed.
    if (converted.isEmpty())
        return false;
    storeData(converted);
    return true;
}

QByteArray ImageMO::storageData(const QByteArray& data, Error* error)
{
    if (isJpeg2000Data(data))
        return data;
    // Decoding is capped at KRMaxImageSize, the size the picture is rescaled to anyway.
    const QImage image = ImageCoding::imageFromData(data, error, int(KRMaxImageSize));
    return image.isNull() ? QByteArray() : storageData(image, error);
}

QByteArray ImageMO::storageData(const QImage& image, Error* error)
{
    // Smaller pictures are enlarged too: every stored picture has the same longer side.
    const QImage scaled = ImageScaling::scaledToLongerSide(image, KRMaxImageSize);
    if (scaled.isNull()) {
        ImagingErrors::fail(error, ImagingErrors::InvalidImage,
            QStringLiteral("The picture of %1 x %2 pixels cannot be scaled for storage.")
                .arg(image.width())
                .arg(image.height()));
        return {};
    }
    return ImageCoding::jpeg2000Data(scaled, compressionFactor, error);
}

QByteArray ImageMO::jpegData() const
{
    // Reads the raw store rather than data(), so a recipe without its own picture gives empty
    // bytes instead of the bowl.
    const QByteArray stored = ManagedObject::valueForKey(dataKey).toByteArray();
    const QImage image = imageOfData(stored);
    if (image.isNull())
        return {};
    return ImageCoding::jpegData(image, compressionFactor);
}

QImage ImageMO::thumbnail() const
{
    // A null cached image counts as missing, so a picture that failed to decode is tried again on
    // the next call.
    if (m_cached && !m_thumbnail.isNull())
        return m_thumbnail;
    double side = UserDefaults::standardUserDefaults().doubleForKey(RVImageViewSize);
    // Replaces a missing, zero, negative or NaN setting: a setting of 0 gives a side of 128.
    if (!(side >= 1.0))
        side = fallbackThumbnailSize;
    const QByteArray shown = data();
    if (isDefaultImageData(shown)) {
        // Every recipe without a picture shows the same one: scaled once for the size asked last.
        static std::pair<double, QImage> defaultThumbnail;
        // The shared bowl thumbnail is rescaled only when the side changes, for example from 128
        // to 256.
        if (defaultThumbnail.second.isNull() || defaultThumbnail.first != side)
            defaultThumbnail = { side,
                ProportionalScaling::imageByScalingProportionallyToFillSize(
                    defaultImage(), QSizeF(side, side)) };
        m_thumbnail = defaultThumbnail.second;
    } else {
        m_thumbnail = ProportionalScaling::imageByScalingProportionallyToFillSize(
            imageOfData(shown), QSizeF(side, side));
    }
    m_cached = true;
    return m_thumbnail;
}

QImage ImageMO::preview() const
{
    const QImage image = imageOfData(data());
    // Square and null images are returned as they are; an 800 x 600 picture is scaled
    // proportionally to an 800 x 800 size.
    if (image.isNull() || image.width() == image.height())
        return image;
    const qreal side = qMax(image.width(), image.height());
    return ProportionalScaling::imageByScalingProportionallyToSize(image, QSizeF(side, side));
}

bool ImageMO::setThumbnail(const QVariant& value, Error* error)
{
    // Setting the thumbnail or the preview replaces the picture itself, and observers of this key
    // are notified around that change.
    willChangeValueForKey(thumbnailKey);
    const bool stored = setData(value, error);
    didChangeValueForKey(thumbnailKey);
    return stored;
}

bool ImageMO::setPreview(const QVariant& value, Error* error)
{
    willChangeValueForKey(previewKey);
    const bool stored = setData(value, error);
    didChangeValueForKey(previewKey);
    return stored;
}

QVariant ImageMO::valueForKey(const QString& key) const
{
    if (key == dataKey)
        return data();
    if (key == thumbnailKey)
        return thumbnail();
    if (key == previewKey)
        return preview();
    if (key == QLatin1String("jpegData"))
        return jpegData();
    if (key == QLatin1String("isDefaultImage"))
        return isDefaultImage();
    return ManagedObject::valueForKey(key);
}

// A refused picture is only logged and leaves the store unchanged, since this setter cannot report
// an error to its caller.
void ImageMO::setValueForKey(const QVariant& value, const QString& key)
{
    using Setter = bool (ImageMO::*)(const QVariant&, Error*);
    Setter setter = nullptr;
    if (key == dataKey)
        setter = &ImageMO::setData;
    else if (key == thumbnailKey)
        setter = &ImageMO::setThumbnail;
    else if (key == previewKey)
        setter = &ImageMO::setPreview;
    if (!setter) {
        ManagedObject::setValueForKey(value, key);
        return;
    }
    Error error;
    if (!(this->*setter)(value, &error))
        Log::logf(QStringLiteral("The recipe picture was not changed: %1"), error.localizedDescription);
}

QStringList ImageMO::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The derived keys all depend on data, so observers of those keys are notified when data
    // changes.
    if (key == thumbnailKey || key == previewKey || key == QLatin1String("jpegData")
        || key == QLatin1String("isDefaultImage"))
        return { dataKey };
    return ManagedObject::keyPathsForValuesAffectingValueForKey(key);
}

// After insertion, fetch or turning into a fault, the cached thumbnail may belong to data this
// object no longer holds.
void ImageMO::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    dropThumbnail();
}

void ImageMO::awakeFromFetch()
{
    ManagedObject::awakeFromFetch();
    dropThumbnail();
}

void ImageMO::didTurnIntoFault()
{
    ManagedObject::didTurnIntoFault();
    dropThumbnail();
}

void ImageMO::storeData(const QByteArray& bytes)
{
    willChangeValueForKey(dataKey);
    // An empty picture is stored as no value rather than as an empty array.
    setPrimitiveValue(bytes.isEmpty() ? QVariant() : QVariant(bytes), dataKey);
    // Observers read the new thumbnail after the change, never one cached from the old data.
    dropThumbnail();
    didChangeValueForKey(dataKey);
}

void ImageMO::setRecipeFlag(const QString& key, bool value)
{
    // Without a recipe, the flag is not set.
    if (ManagedObject* recipe = objectForKey(recipeKey))
        recipe->setValueForKey(value, key);
}

void ImageMO::dropThumbnail() const
{
    m_cached = false;
    m_thumbnail = QImage();
}
