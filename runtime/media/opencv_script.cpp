// The text of the OPENCV bridge script, run by Python with cv2 as
// "SCRIPT MODE TEXT1 TEXT2 NUM1 NUM2". It prints VERSION, MODE, COUNT and RECT lines (TAB
// separated) and exits 0; 2 for too few arguments, 4 for CASCADE without an XML path, 5 for an
// unknown mode, 10 when cv2 cannot be imported, 1 (with a traceback) for any other error.
#include "runtime/media/opencv_bridge.h"

// The script turns one mode word, two texts and two numbers into a list of rectangles and prints
// it. main checks the argument count, imports cv2, then checks the mode, and passes the texts to
// one detector. Each detector returns tuples of x, y, width, height, area and score, so a single
// loop formats them all. Lines are collected and written in one go after detection, so an
// exception from a detector leaves standard output empty. Contour results are ordered by falling
// area, then y, then x. The raw string is Python source, so its indentation is part of the
// program.
const char kOpencvBridgeScript[] = R"PY(import os
import sys

FACE_CASCADE = "haarcascade_frontalface_default.xml"
MODES = ("HASPERSON", "PERSONDETECT", "HASFACE", "FACEDETECT", "CASCADE",
         "MOTIONDETECT", "HASMOTION", "CONTOURS", "TEMPLATE", "HASTEMPLATE")


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return -1.0


def load(cv2, path, label):
    image = cv2.imread(path, cv2.IMREAD_COLOR)
    if image is None:
        raise RuntimeError("%s could not be loaded: %s" % (label, path))
    return image


def grey(cv2, image):
    return cv2.cvtColor(image, cv2.COLOR_BGR2GRAY)


def plain_rects(found, score=None):
    rects = []
    for i, (x, y, w, h) in enumerate(found):
        s = 1.0 if score is None else float(score[i])
        rects.append((int(x), int(y), int(w), int(h), float(w) * float(h), s))
    return rects


def person(cv2, path):
    image = load(cv2, path, "image")
    height, width = image.shape[:2]
    if width < 64 or height < 128:
        return []
    hog = cv2.HOGDescriptor()
    hog.setSVMDetector(cv2.HOGDescriptor_getDefaultPeopleDetector())
    found, weights = hog.detectMultiScale(image, winStride=(8, 8), padding=(8, 8), scale=1.05)
    scores = [float(w[0]) if hasattr(w, "__len__") else float(w) for w in weights]
    return plain_rects(found, scores)


def face_cascade_path(cv2):
    candidates = []
    data = getattr(cv2, "data", None)
    if data is not None and getattr(data, "haarcascades", None):
        candidates.append(os.path.join(data.haarcascades, FACE_CASCADE))
    folder = os.path.dirname(os.path.abspath(cv2.__file__))
    parent = os.path.dirname(folder)
    candidates.append(os.path.join(folder, "data", FACE_CASCADE))
    candidates.append(os.path.join(parent, "share", "opencv4", "haarcascades", FACE_CASCADE))
    candidates.append(os.path.join(parent, "share", "opencv5", "haarcascades", FACE_CASCADE))
    for folder in ("/usr/share/opencv4/haarcascades", "/usr/share/opencv/haarcascades"):
        candidates.append(os.path.join(folder, FACE_CASCADE))
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if os.path.exists(candidate):
            return candidate
    raise RuntimeError("default face cascade could not be found")


def face(cv2, path):
    image = grey(cv2, load(cv2, path, "image"))
    cascade_path = face_cascade_path(cv2)
    cascade = cv2.CascadeClassifier(cascade_path)
    if cascade.empty():
        raise RuntimeError("default face cascade could not be loaded: %s" % cascade_path)
    found = cascade.detectMultiScale(image, scaleFactor=1.1, minNeighbors=5, minSize=(24, 24))
    return plain_rects(found)


def cascade(cv2, xml_path, path):
    classifier = cv2.CascadeClassifier(xml_path)
    if classifier.empty():
        raise RuntimeError("cascade XML could not be loaded: %s" % xml_path)
    image = grey(cv2, load(cv2, path, "image"))
    found = classifier.detectMultiScale(image, scaleFactor=1.1, minNeighbors=3, minSize=(16, 16))
    return plain_rects(found)


def contour_rects(cv2, binary, min_area):
    contours = cv2.findContours(binary, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_SIMPLE)[-2]
    rects = []
    for contour in contours:
        area = cv2.contourArea(contour)
        if area < min_area:
            continue
        x, y, w, h = cv2.boundingRect(contour)
        rects.append((x, y, w, h, area, 1.0))
    rects.sort(key=lambda r: (-r[4], r[1], r[0]))
    return rects


def motion(cv2, base_path, target_path, threshold, min_area):
    base = load(cv2, base_path, "base image")
    target = load(cv2, target_path, "target image")
    if target.shape[:2] != base.shape[:2]:
        target = cv2.resize(target, (base.shape[1], base.shape[0]), interpolation=cv2.INTER_LINEAR)
    diff = cv2.absdiff(grey(cv2, base), grey(cv2, target))
    _, binary = cv2.threshold(diff, round(threshold), 255, cv2.THRESH_BINARY)
    binary = cv2.dilate(binary, None, iterations=2)
    return contour_rects(cv2, binary, min_area)


def contours(cv2, path, threshold, min_area):
    image = grey(cv2, load(cv2, path, "image"))
    _, binary = cv2.threshold(image, round(threshold), 255, cv2.THRESH_BINARY)
    return contour_rects(cv2, binary, min_area)


def template(cv2, path, template_path, min_score):
    image = grey(cv2, load(cv2, path, "image"))
    pattern = cv2.imread(template_path, cv2.IMREAD_COLOR)
    if pattern is None:
        raise RuntimeError("template could not be loaded: %s" % template_path)
    pattern = grey(cv2, pattern)
    th, tw = pattern.shape[:2]
    ih, iw = image.shape[:2]
    if th == 0 or tw == 0 or th > ih or tw > iw:
        return []
    result = cv2.matchTemplate(image, pattern, cv2.TM_CCOEFF_NORMED)
    _, best, _, at = cv2.minMaxLoc(result)
    if best < min_score:
        return []
    return [(at[0], at[1], tw, th, tw * th, best)]


def main(argv):
    if len(argv) < 5:
        sys.stderr.write("usage: bridge.py MODE ARG1 ARG2 NUM1 NUM2\n")
        return 2
    try:
        import cv2
    except Exception as error:
        sys.stderr.write("OpenCV(cv2) import failed: %s\n" % error)
        return 10
    mode, text1, text2 = argv[1], argv[2], argv[3]
    number1 = number(argv[4])
    number2 = number(argv[5]) if len(argv) > 5 else -1.0
    if mode not in MODES:
        sys.stderr.write("unsupported mode: %s\n" % mode)
        return 5
    if mode == "CASCADE" and text1 == "":
        sys.stderr.write("cascade XML path is required for CASCADE mode\n")
        return 4
    if mode in ("HASPERSON", "PERSONDETECT"):
        rects = person(cv2, text1)
    elif mode in ("HASFACE", "FACEDETECT"):
        rects = face(cv2, text1)
    elif mode == "CASCADE":
        rects = cascade(cv2, text1, text2)
    elif mode in ("MOTIONDETECT", "HASMOTION"):
        rects = motion(cv2, text1, text2, number1, number2)
    elif mode == "CONTOURS":
        rects = contours(cv2, text1, number1, number2)
    else:
        rects = template(cv2, text1, text2, number1)
    lines = ["VERSION\t%s" % (getattr(cv2, "__version__", "") or "unknown"),
             "MODE\t%s" % mode,
             "COUNT\t%d" % len(rects)]
    for index, (x, y, w, h, area, score) in enumerate(rects, 1):
        lines.append("RECT\t%d\t%d\t%d\t%d\t%d\t%.6f\t%.6f" % (index, x, y, w, h, area, score))
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
)PY";
