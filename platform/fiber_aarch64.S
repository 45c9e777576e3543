// Context switch for AArch64 (AAPCS64): the callee-saved registers x19-x29,
// d8-d15, the stack pointer, the resume address (lr) and FPCR are kept in a
// FIB_Context (platform/fiber.h): sp 0, pc 8, x19-x28 16..95, x29 96,
// d8-d15 104..167, fpcr 168.
#if defined(__aarch64__)

        .text

// Saves the caller's context into the FIB_Context at x0; scratch is a
// free register (fib_start still needs x2 and x3).
        .macro  save_context scratch
        mov     \scratch, sp
        str     \scratch, [x0, #0]
        str     x30, [x0, #8]
        stp     x19, x20, [x0, #16]
        stp     x21, x22, [x0, #32]
        stp     x23, x24, [x0, #48]
        stp     x25, x26, [x0, #64]
        stp     x27, x28, [x0, #80]
        str     x29, [x0, #96]
        stp     d8, d9, [x0, #104]
        stp     d10, d11, [x0, #120]
        stp     d12, d13, [x0, #136]
        stp     d14, d15, [x0, #152]
        mrs     \scratch, fpcr
        str     \scratch, [x0, #168]
        .endm

// void fib_switch(FIB_Context* from, const FIB_Context* to)
        .globl  fib_switch
        .hidden fib_switch
        .type   fib_switch, %function
        .p2align 4
fib_switch:
        .cfi_startproc
        save_context x2

        ldp     x19, x20, [x1, #16]
        ldp     x21, x22, [x1, #32]
        ldp     x23, x24, [x1, #48]
        ldp     x25, x26, [x1, #64]
        ldp     x27, x28, [x1, #80]
        ldr     x29, [x1, #96]
        ldp     d8, d9, [x1, #104]
        ldp     d10, d11, [x1, #120]
        ldp     d12, d13, [x1, #136]
        ldp     d14, d15, [x1, #152]
        ldr     x2, [x1, #168]
        msr     fpcr, x2
        ldr     x2, [x1, #0]
        mov     sp, x2
        ldr     x30, [x1, #8]
        ret
        .cfi_endproc
        .size   fib_switch, .-fib_switch

// void fib_start(FIB_Context* from, void* sp, void (*entry)(void*), void* arg)
// Saves like fib_switch, then calls entry(arg) on the new stack; sp must be
// 16-byte aligned. entry never returns.
        .globl  fib_start
        .hidden fib_start
        .type   fib_start, %function
        .p2align 4
fib_start:
        .cfi_startproc
        save_context x4

        mov     sp, x1
        mov     x19, x2
        mov     x20, x3
        b       fib_trampoline
        .cfi_endproc
        .size   fib_start, .-fib_start

// The outermost frame of every fiber: unwinders stop here.
        .type   fib_trampoline, %function
        .p2align 4
fib_trampoline:
        .cfi_startproc
        .cfi_undefined x30
        mov     x29, #0
        mov     x30, #0
        mov     x0, x20
        blr     x19
        brk     #0
        .cfi_endproc
        .size   fib_trampoline, .-fib_trampoline

#endif

        .section .note.GNU-stack,"",@progbits
