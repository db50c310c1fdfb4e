import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LinkedFileWriter } from './linked-file';
import { linkedFileProjectId } from './ProjectFileProvider';

function setup(write: (n: number) => Promise<void> = async () => {}) {
  let version = 0;
  const written: number[] = [];
  const lost: string[] = [];
  const writer = new LinkedFileWriter({
    isActive: () => true,
    build: async () => new Uint8Array([version]),
    write: async (bytes) => {
      await write(bytes[0]!);
      written.push(bytes[0]!);
    },
    onPermissionLost: (m) => lost.push(m),
  });
  return { writer, written, lost, edit: () => (version++, writer.schedule()) };
}

describe('linked-file rewrites', () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it('a burst of writes leads to one rewrite 1,500 ms after the last', async () => {
    const { written, edit } = setup();
    edit();
    await vi.advanceTimersByTimeAsync(400);
    edit();
    await vi.advanceTimersByTimeAsync(400);
    edit();
    await vi.advanceTimersByTimeAsync(1_499);
    expect(written).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(written).toEqual([3]);
  });

  it('a change made during a rewrite is written by a follow-up rewrite', async () => {
    let release!: () => void;
    const slow = (n: number) => (n === 1 ? new Promise<void>((r) => (release = r)) : Promise.resolve());
    const { writer, written, edit } = setup(slow);
    edit();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(writer.saving).toBe(true);
    edit(); // version 2, while version 1 is being written
    release();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(written).toEqual([1, 2]);
    expect(writer.state).toBe('saved');
  });

  it('flush writes a pending rewrite at once instead of dropping it', async () => {
    const { writer, written, edit } = setup();
    edit();
    await writer.flush();
    expect(written).toEqual([1]);
    expect(writer.hasPending()).toBe(false);
  });

  it.each([
    [Object.assign(new Error('x'.repeat(500)), { name: 'NotAllowedError' }), true],
    [new Error('The request is not allowed: Permission denied'), true],
    [new Error('disk full'), false],
  ])('a failed rewrite (#%#) ends file mode only for lack of permission', async (failure, permission) => {
    const { writer, lost, edit } = setup(async () => Promise.reject(failure));
    edit();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(writer.state).toBe('error');
    expect(lost.length).toBe(permission ? 1 : 0);
    if (permission) expect(lost[0]!.length).toBeLessThanOrEqual(400);
  });
});

describe('linked-file project id', () => {
  it('works for any name and keeps similar names apart', async () => {
    const ids = await Promise.all(
      ['apartamentos1.varnelo', 'apartamentos2.varnelo', 'Çasa ☀.varnelo'].map(linkedFileProjectId),
    );
    for (const id of ids) expect(id).toMatch(/^proj_file_[0-9a-f]{16}$/);
    expect(new Set(ids).size).toBe(3);
    expect(await linkedFileProjectId('apartamentos1.varnelo')).toBe(ids[0]);
  });
});
