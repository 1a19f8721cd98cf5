"""The host application's default picture drawn with matplotlib (Agg): the default plate at
zoom 0.9 in a 600 x 400 client, its grid lines, ticks and labels, the corner mark, the
default cell and the one-pixel frame, saved as glassmap.png in the current folder. gdm_bench
times it as a whole process beside glassmap's default run, when python3-matplotlib is
installed."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.patches import Polygon, Rectangle  # noqa: E402

W, H = 600, 400
GW, GH, PITCH, ZOOM = 1500.0, 1300.0, 300.0, 0.9
s = ZOOM * min(W / GW, H / GH)
tx, ty = (W - s * GW) / 2, (H - s * GH) / 2


def X(x):
    return tx + s * x


def Y(y):
    return ty + s * y


fig = plt.figure(figsize=(W / 100, H / 100), dpi=100)
ax = fig.add_axes((0, 0, 1, 1))
ax.set_xlim(0, W)
ax.set_ylim(H, 0)
ax.axis("off")
grey = "#969696"
ax.add_patch(Rectangle((X(0), Y(0)), s * GW, s * GH, facecolor="#C0C0C0", edgecolor=grey,
                       linewidth=0.72))
x = 0.0
while x <= GW:
    ax.plot([X(x), X(x)], [Y(0), Y(GH)], color="black" if x == 0 else grey, linewidth=0.72)
    ax.plot([X(x), X(x)], [Y(0), Y(0) - 5], color="black", linewidth=0.72)
    ax.text(X(x), Y(0) - 7, str(int(x)), ha="center", va="bottom", fontsize=9,
            family="Carlito")
    x += PITCH
y = 0.0
while y <= GH:
    ax.plot([X(0), X(GW)], [Y(y), Y(y)], color="black" if y == 0 else grey, linewidth=0.72)
    ax.plot([X(0), X(0) - 5], [Y(y), Y(y)], color="black", linewidth=0.72)
    ax.text(X(0) - 7, Y(y), str(int(y)), ha="right", va="center", fontsize=9,
            family="Carlito")
    y += PITCH
ax.add_patch(Polygon([(X(GW), Y(GH)), (X(GW) - 10, Y(GH)), (X(GW), Y(GH) - 10)],
                     facecolor="#C00000", edgecolor="none"))
ax.add_patch(Rectangle((X(100), Y(100)), s * 300, s * 300, facecolor="#D2D237",
                       edgecolor=grey, linewidth=0.72))
ax.add_patch(Rectangle((0.5, 0.5), W - 1, H - 1, facecolor="none", edgecolor="#3C3C3C",
                       linewidth=0.72))
fig.savefig("glassmap.png", dpi=100)
print("glassmap.png")
