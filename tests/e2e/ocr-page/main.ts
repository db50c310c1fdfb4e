// A test-only page over the app's real scan module; the browser test builds it apart from
// the app, and it never reaches dist/.
import { binarizeForOcr, scanDocument } from '../../../web/guests';

/** Every pixel value of the prepared picture that is neither 0 nor 255, counted. */
async function greyPixels(dataUrl: string): Promise<{ grey: number; total: number; prepared: string }> {
  const prepared = (await binarizeForOcr(dataUrl)) as string;
  const bitmap = await createImageBitmap(await (await fetch(prepared)).blob());
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(bitmap, 0, 0);
  const d = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  let grey = 0;
  for (let i = 0; i < d.length; i += 4) {
    for (const v of [d[i], d[i + 1], d[i + 2]]) if (v !== 0 && v !== 255) grey++;
  }
  return { grey, total: d.length / 4, prepared: prepared.slice(0, 22) };
}

async function scan(image: string | Uint8Array) {
  const progress: number[] = [];
  const result = await scanDocument(image, (p) => progress.push(p));
  return { result, progress };
}

Object.assign(window, { ocrTest: { scan, greyPixels } });
document.title = 'ready';
