// Reads the PNG files the tests meet: Playwright's screenshots (8-bit RGB
// or RGBA) and the page's saved pictures (8-bit indexed), not interlaced.
import zlib from "node:zlib";

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// Returns { width, height, colourType, palette (Uint8Array of RGB or
// null), physical ({ x, y, unit } or null), pixels: one entry per pixel,
// the palette index for indexed files, else 0xRRGGBB }.
export function decodePng(buffer) {
  const signature = [137, 80, 78, 71, 13, 10, 26, 10];
  if (!signature.every((b, i) => buffer[i] === b)) throw new Error("not a PNG file");
  let at = 8;
  let header = null;
  let palette = null;
  let physical = null;
  const data = [];
  for (;;) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString("latin1", at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (crc32(buffer.subarray(at + 4, at + 8 + length)) !== buffer.readUInt32BE(at + 8 + length))
      throw new Error(`bad CRC in ${type}`);
    at += 12 + length;
    if (type === "IHDR")
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colourType: body[9], interlace: body[12] };
    else if (type === "PLTE") palette = new Uint8Array(body);
    else if (type === "pHYs") physical = { x: body.readUInt32BE(0), y: body.readUInt32BE(4), unit: body[8] };
    else if (type === "IDAT") data.push(body);
    else if (type === "IEND") break;
  }
  const { width, height, depth, colourType, interlace } = header;
  const channels = { 2: 3, 3: 1, 6: 4 }[colourType];
  if (depth !== 8 || !channels || interlace !== 0) throw new Error(`unexpected PNG: depth ${depth}, type ${colourType}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  if (raw.length !== height * (stride + 1)) throw new Error("PNG data has the wrong size");
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; ++i) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`unknown PNG filter ${filter}`);
      rows[y * stride + i] = (x + predicted) & 255;
    }
  }
  const pixels = new Uint32Array(width * height);
  for (let p = 0; p < width * height; ++p)
    pixels[p] = channels === 1 ? rows[p] : (rows[p * channels] << 16) | (rows[p * channels + 1] << 8) | rows[p * channels + 2];
  return { width, height, colourType, palette, physical, pixels };
}
