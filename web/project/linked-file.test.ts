import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LINKED_FILE_NOT_WRITTEN, LinkedFileError, LinkedFileWriter } from './linked-file';
import { linkedFileProjectId } from './ProjectFileProvider';

function setup(write: (n: number) => Promise<void> = async () => {}) {
  let version = 0;
  const written: number[] = [];
  const failures: { err: unknown; permission: boolean }[] = [];
  const writer = new LinkedFileWriter({
    isActive: () => true,
    build: async () => new Uint8Array([version]),
    write: async (bytes) => {
      await write(bytes[0]!);
      written.push(bytes[0]!);
    },
    onFailure: (err, permission) => void failures.push({ err, permission }),
  });
  return { writer, written, failures, edit: () => (version++, writer.schedule()) };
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
    [Object.assign(new Error('denied'), { name: 'NotAllowedError' }), true],
    [new Error('The request is not allowed: Permission denied'), true],
    [new Error('disk full'), false],
  ])(
    'a failed rewrite (#%#) is reported and stays in error until a rewrite succeeds',
    async (failure, permission) => {
      let fail = true;
      const { writer, written, failures, edit } = setup(async () =>
        fail ? Promise.reject(failure) : undefined,
      );
      edit();
      await vi.advanceTimersByTimeAsync(1_500);
      expect(writer.state).toBe('error');
      expect(failures).toHaveLength(1);
      expect(failures[0]!.permission).toBe(permission);
      expect(failures[0]!.err).toBeInstanceOf(LinkedFileError);
      expect((failures[0]!.err as Error).message).toBe(`${LINKED_FILE_NOT_WRITTEN} ${failure.message}`);

      edit(); // a later change does not hide the error
      expect(writer.state).toBe('error');
      fail = false;
      await writer.writeNow();
      expect(writer.state).toBe('saved');
      expect(written).toEqual([2]);
    },
  );

  it('writeNow rejects when the file was not written; a failed build goes on as it is', async () => {
    const denied = Object.assign(new Error('denied'), { name: 'NotAllowedError' });
    const { writer } = setup(async () => Promise.reject(denied));
    await expect(writer.writeNow()).rejects.toBeInstanceOf(LinkedFileError);
    const broken = new Error('library full');
    const other = new LinkedFileWriter({
      isActive: () => true,
      build: async () => Promise.reject(broken),
      write: async () => undefined,
    });
    await expect(other.writeNow()).rejects.toBe(broken);
    expect(other.state).toBe('error');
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
