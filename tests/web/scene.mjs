// What a screen of the running intro should hold, worked out from the committed pictures as the
// desktop end-to-end test does: the background stretched over the screen, the four sprites at
// their places, and glyphs in the atlas's colours only inside the text band.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pngjs } from '../../browser/packages.mjs';
import { Height, Width, repo } from '../../browser/site.mjs';

const Cyan = 0x00ffff;
// Glyph tops lie 200 pixels down, give or take the wave's 29 pixels; glyphs are 128 high.
const TextBandTop = 170;
const TextBandBottom = 360;
const SpriteSize = 160;
const SpriteTop = 600;
const SpriteLefts = [380, 680, 980, 1280];
// Where the twelve frames stand in the sheet: the cell at 160 is skipped.
const FrameLefts = [0, 320, 480, 640, 800, 960, 1120, 1280, 1440, 1600, 1760, 1920];

// A picture as 0xRRGGBB pixels.
export function pixelsOf({ width, height, data }) {
  const pixels = new Uint32Array(width * height);
  for (let i = 0; i < pixels.length; ++i) {
    pixels[i] = (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2];
  }
  return { width, height, at: (x, y) => pixels[y * width + x] };
}

function loadResource(name) {
  return pixelsOf(pngjs.PNG.sync.read(readFileSync(join(repo, 'resources', name))));
}

// Colours compare almost exactly; the margin allows for a renderer's rounding.
function sameColour(a, b) {
  for (let shift = 0; shift < 24; shift += 8) {
    if (Math.abs(((a >> shift) & 0xff) - ((b >> shift) & 0xff)) > 6) {
      return false;
    }
  }
  return true;
}

function inSprite(x, y) {
  return y >= SpriteTop && y < SpriteTop + SpriteSize &&
    SpriteLefts.some((left) => x >= left && x < left + SpriteSize);
}

export class SceneCheck {
  constructor() {
    this.background = loadResource('rosa.png');
    this.sheet = loadResource('plover2.png');
    const atlas = loadResource('font3.png');
    const colours = new Set();
    for (let y = 0; y < atlas.height; ++y) {
      for (let x = 0; x < atlas.width; ++x) {
        colours.add(atlas.at(x, y));
      }
    }
    colours.delete(Cyan);
    this.atlasColours = [...colours];
  }

  backgroundAt(x, y) {
    const { background } = this;
    return background.at(Math.floor(x * background.width / Width),
      Math.floor(y * background.height / Height));
  }

  matchSprite(screen, left, top) {
    let best = { frame: -1, inkShare: 0, keyedShare: 0 };
    FrameLefts.forEach((frameLeft, frame) => {
      let ink = 0;
      let inkShown = 0;
      let keyed = 0;
      let keyedShown = 0;
      for (let y = 0; y < SpriteSize; ++y) {
        for (let x = 0; x < SpriteSize; ++x) {
          const drawn = this.sheet.at(frameLeft + x, y);
          const shown = screen.at(left + x, top + y);
          if (drawn === Cyan) {
            ++keyed;
            keyedShown += sameColour(shown, this.backgroundAt(left + x, top + y)) ? 1 : 0;
          } else {
            ++ink;
            inkShown += sameColour(shown, drawn) ? 1 : 0;
          }
        }
      }
      const match = { frame, inkShare: inkShown / ink, keyedShare: keyedShown / keyed };
      if (best.frame < 0 ||
          match.inkShare + match.keyedShare > best.inkShare + best.keyedShare) {
        best = match;
      }
    });
    return best;
  }

  // `screen` as pixelsOf gives it, 1920 x 1080.
  inspect(screen) {
    const { background } = this;
    const report = {
      backgroundSamples: 0, backgroundMismatches: 0, sprites: [],
      textSamples: 0, textInAtlasColours: 0,
    };
    // At the centre of every stretched background pixel, away from edges renderers may round.
    for (let row = 0; row < background.height; ++row) {
      const y = Math.floor((2 * row + 1) * Height / (2 * background.height));
      for (let column = 0; column < background.width; ++column) {
        const x = Math.floor((2 * column + 1) * Width / (2 * background.width));
        if ((y >= TextBandTop && y < TextBandBottom) || inSprite(x, y)) {
          continue;
        }
        ++report.backgroundSamples;
        report.backgroundMismatches += sameColour(screen.at(x, y), background.at(column, row)) ?
          0 : 1;
      }
    }
    report.sprites = SpriteLefts.map((left) => this.matchSprite(screen, left, SpriteTop));
    for (let y = TextBandTop; y < TextBandBottom; y += 2) {
      for (let x = 0; x < Width; x += 2) {
        const shown = screen.at(x, y);
        if (sameColour(shown, this.backgroundAt(x, y))) {
          continue;
        }
        ++report.textSamples;
        report.textInAtlasColours +=
          this.atlasColours.some((colour) => sameColour(shown, colour)) ? 1 : 0;
      }
    }
    return report;
  }
}

// How many pixels differ between two screens, sampled on a grid.
export function changedSamples(before, after) {
  let changed = 0;
  for (let y = 0; y < Height; y += 4) {
    for (let x = 0; x < Width; x += 4) {
      changed += before.at(x, y) === after.at(x, y) ? 0 : 1;
    }
  }
  return changed;
}
